#include "common/io.h"

namespace qz {

Error ReadAll(Reader& r, std::string& out) {
  char buf[65536];
  for (;;) {
    auto res = r.Read(buf, sizeof buf);
    if (!res.ok()) return res.err;
    if (res.value == 0) return Error();
    out.append(buf, res.value);
  }
}

Result<size_t> Copy(Writer& w, Reader& r) {
  char buf[65536];
  size_t total = 0;
  for (;;) {
    auto res = r.Read(buf, sizeof buf);
    if (!res.ok()) return {total, res.err};
    if (res.value == 0) return total;
    if (Error e = w.Write(buf, res.value)) return {total, e};
    total += res.value;
  }
}

}  // namespace qz
