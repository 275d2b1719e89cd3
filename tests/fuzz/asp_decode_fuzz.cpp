// libFuzzer target: the ASP script-encoding decoder with every option.
//
// The first byte picks the options; the rest is the input. The same input is
// decoded twice, once read whole and once a few bytes per read, and the two
// runs must agree: the line reading may not depend on how the stream is cut.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/io.h"
#include "decoders/asp/asp_decode.h"

namespace {

class TrickleReader : public qz::Reader {
 public:
  TrickleReader(const uint8_t* p, size_t n, size_t step) : p_(p), n_(n), step_(step) {}
  qz::Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min({n, step_, n_ - off_});
    memcpy(buf, p_ + off_, k);
    off_ += k;
    return k;
  }

 private:
  const uint8_t* p_;
  size_t n_, step_, off_ = 0;
};

qz::AspDecodeOptions optionsFrom(uint8_t b) {
  static const int kCodePages[] = {0, 936, 932, 949, 950, 1361, 1252, 0};
  qz::AspDecodeOptions o;
  o.UrlDecode = b & 1;
  o.HtmlDecode = (b >> 1) & 1;
  o.ResumeAfterTag = (b >> 2) & 1;
  o.CodePage = kCodePages[(b >> 3) & 7];
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const qz::AspDecodeOptions opt = optionsFrom(data[0]);
  const size_t step = 1 + (data[0] >> 6) * 3;  // 1, 4, 7 or 10 bytes per read
  ++data;
  --size;

  qz::AspDecodeOptions o1 = opt;
  qz::MemReader whole(data, size);
  qz::StringWriter out1;
  qz::AspDecodeResult r1 = qz::AspDecode(o1, whole, out1);

  qz::AspDecodeOptions o2 = opt;
  TrickleReader trickle(data, size, step);
  qz::StringWriter out2;
  qz::AspDecodeResult r2 = qz::AspDecode(o2, trickle, out2);

  if (r1.Code != 0 && r1.Code != qz::kAspMnemonicTooLong) abort();
  if (r1.Code != r2.Code || r1.Err.Text() != r2.Err.Text() || out1.Data() != out2.Data()) abort();
  return 0;
}
