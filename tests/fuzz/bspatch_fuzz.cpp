// libFuzzer target: applying hostile bsdiff 4 patches.
//
// The first byte picks a mode:
//   0: the input is the patch, applied to a fixed old file;
//   1: a well-formed header whose lengths come from the input, followed by
//      the rest of the input, so the bzip2 blocks and control values are reached.
// A patch may fail, but must never read or write out of bounds.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/bspatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string oldData = [] {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += static_cast<char>((i * 131) & 0xff);
    return s;
  }();
  const char* p = reinterpret_cast<const char*>(data) + 1;
  size_t n = size - 1;
  std::string patch;
  if (data[0] % 2 == 0 || n < 3) {
    patch.assign(p, n);
  } else {
    // Lengths are small numbers taken from the input, so they often fit.
    auto put = [&](uint64_t v) {
      for (int i = 0; i < 8; ++i) patch += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    patch = "BSDIFF40";
    put(static_cast<uint8_t>(p[0]));
    put(static_cast<uint8_t>(p[1]));
    put(static_cast<uint64_t>(static_cast<uint8_t>(p[2])) * 64);
    patch.append(p + 3, n - 3);
  }
  auto r = qz::BsPatch(oldData, patch);
  if (r.ok() && r.value.size() > qz::kMaxPatchedSize) __builtin_trap();
  return 0;
}
