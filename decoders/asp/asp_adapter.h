// The ASP script-encoding decoder presented as a scanner Decoder.
#pragma once

#include <memory>
#include <string>

#include "engine/verdict.h"

namespace qz {

// Decodes with the code page 936 and every other option off. Decoding never
// fails: the decoder's own error (a wrong checksum, a premature end) is
// ignored, and an unexpected failure inside it ends the call with whatever was
// written so far. The context is not consulted.
class ASPDecode : public Decoder {
 public:
  std::string DecoderName = "ASP";

  Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override;
  Error DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) override;
  void Destroy() override {}
  std::string Name() const override { return DecoderName; }
};

// The factory a scan session takes for its ASP decoder (a decoder named "ASP").
std::unique_ptr<Decoder> NewASPDecode();

}  // namespace qz
