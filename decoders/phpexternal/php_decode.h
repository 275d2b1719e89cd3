// The external PHP decoder: an administrator-chosen program whose standard
// output is taken as the decoded form of a PHP file.
#pragma once

#include <memory>
#include <string>

#include "engine/verdict.h"

namespace qz {

class PHPDecode : public Decoder {
 public:
  PHPDecode(std::string bin, std::string name) : Bin(std::move(bin)), DecoderName(std::move(name)) {}

  std::string Bin;  // the program, as QZB_DECODER_PHP names it
  std::string DecoderName = "PHP";

  // Runs `Bin path` (no shell) with an empty standard input; its standard
  // output goes to `w`. The program is killed when `ctx` ends. Errors: the
  // start or exit error of the program, or "command <Bin> <path> timed out"
  // when it succeeded but the context's deadline has passed.
  Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override;
  // As DecodeFromFile, running `Bin` without arguments and `r` as its standard input.
  Error DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) override;
  // For a scanned file: runs `Bin /dev/stdin` with the file's bytes as its
  // standard input, so the program reads what the scan read and never opens
  // the scanned path itself.
  PendingDecode BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string source,
                                  Writer& w) override;
  void Destroy() override {}
  std::string Name() const override { return DecoderName; }
};

// The factory a scan session takes for its external PHP decoder.
std::unique_ptr<Decoder> NewPHPDecode(const std::string& path, const std::string& name);

}  // namespace qz
