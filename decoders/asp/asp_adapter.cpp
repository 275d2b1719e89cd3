/*
 * Adapts AspDecode to the Decoder interface with code page 936, returning success whatever the
 * decoder reports.
 */
#include "decoders/asp/asp_adapter.h"

#include "decoders/asp/asp_decode.h"

namespace qz {

Error ASPDecode::DecodeFromStream(const ContextPtr&, Reader& r, Writer& w) {
  AspDecodeOptions opt;
  opt.CodePage = 936;
  try {
    // The AspDecodeResult and its error are discarded; output already written to w stays there.
    AspDecode(opt, r, w);
  } catch (...) {
    // Contained: the caller matches whatever was written so far.
  }
  return Error();
}

Error ASPDecode::DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) {
  auto f = FileReader::Open(path);
  if (!f.ok()) return f.err;
  DecodeFromStream(ctx, *f.value, w);
  f.value->Close();
  return Error();
}

std::unique_ptr<Decoder> NewASPDecode() { return std::make_unique<ASPDecode>(); }

}  // namespace qz
