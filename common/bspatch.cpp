#include "common/bspatch.h"

#include <bzlib.h>

#include <cstdint>
#include <cstring>

namespace qz {
namespace {

const Error& corruptPatch() {
  static const Error e = Error::New("corrupt patch");
  return e;
}

// The sign-magnitude little-endian 64-bit integer of the format.
int64_t offtin(const unsigned char* b) {
  uint64_t y = b[7] & 0x7f;
  for (int i = 6; i >= 0; --i) y = (y << 8) | b[i];
  if (y > static_cast<uint64_t>(INT64_MAX)) return -1;
  int64_t v = static_cast<int64_t>(y);
  return (b[7] & 0x80) ? -v : v;
}

// Reads exactly the requested number of bytes out of one bzip2 stream.
class Bz2Block {
 public:
  Bz2Block(const char* data, size_t len) {
    memset(&bs_, 0, sizeof bs_);
    init_ = BZ2_bzDecompressInit(&bs_, 0, 0) == BZ_OK;
    ok_ = init_;
    bs_.next_in = const_cast<char*>(data);
    bs_.avail_in = static_cast<unsigned>(len);
  }
  ~Bz2Block() {
    // Released also after a decoding error, which leaves the stream allocated.
    if (init_) BZ2_bzDecompressEnd(&bs_);
  }
  Bz2Block(const Bz2Block&) = delete;
  Bz2Block& operator=(const Bz2Block&) = delete;

  // Fills `out` with exactly n bytes; false if the stream ends or is damaged first.
  bool Read(char* out, size_t n) {
    if (!ok_) return false;
    while (n > 0) {
      if (ended_) return false;
      unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
      bs_.next_out = out;
      bs_.avail_out = chunk;
      int rc = BZ2_bzDecompress(&bs_);
      size_t got = chunk - bs_.avail_out;
      out += got;
      n -= got;
      if (rc == BZ_STREAM_END) {
        ended_ = true;
      } else if (rc != BZ_OK) {
        ok_ = false;
        return false;
      } else if (got == 0 && bs_.avail_in == 0) {
        return false;  // truncated: no input left and no progress
      }
    }
    return true;
  }

 private:
  bz_stream bs_;
  bool init_ = false;
  bool ok_ = false;
  bool ended_ = false;
};

}  // namespace

Result<std::string> BsPatch(std::string_view oldData, std::string_view patch) {
  // Header: magic, length of the compressed control block, length of the
  // compressed diff block, size of the new file.
  if (patch.size() < 32 || memcmp(patch.data(), "BSDIFF40", 8) != 0) return corruptPatch();
  const auto* h = reinterpret_cast<const unsigned char*>(patch.data());
  int64_t ctrlLen = offtin(h + 8), diffLen = offtin(h + 16), newSize = offtin(h + 24);
  if (ctrlLen < 0 || diffLen < 0 || newSize < 0) return corruptPatch();
  uint64_t body = patch.size() - 32;
  if (static_cast<uint64_t>(ctrlLen) > body || static_cast<uint64_t>(diffLen) > body - static_cast<uint64_t>(ctrlLen))
    return corruptPatch();
  if (static_cast<uint64_t>(newSize) > kMaxPatchedSize) return corruptPatch();

  const char* p = patch.data() + 32;
  Bz2Block ctrl(p, static_cast<size_t>(ctrlLen));
  Bz2Block diff(p + ctrlLen, static_cast<size_t>(diffLen));
  Bz2Block extra(p + ctrlLen + diffLen, static_cast<size_t>(body - ctrlLen - diffLen));

  // The result grows as the blocks deliver bytes, so a header that declares a
  // large file over small blocks fails before much memory is touched.
  std::string out;
  out.reserve(static_cast<size_t>(newSize < (int64_t{64} << 20) ? newSize : (int64_t{64} << 20)));
  char chunk[65536];
  auto readInto = [&](Bz2Block& b, int64_t n) {
    while (n > 0) {
      size_t k = n < static_cast<int64_t>(sizeof chunk) ? static_cast<size_t>(n) : sizeof chunk;
      if (!b.Read(chunk, k)) return false;
      out.append(chunk, k);
      n -= static_cast<int64_t>(k);
    }
    return true;
  };
  const int64_t oldSize = static_cast<int64_t>(oldData.size());
  int64_t newPos = 0, oldPos = 0;
  // bsdiff never writes runs of control triples that produce nothing; a patch
  // that does could keep the applier busy for as long as its blocks expand.
  int idle = 0;
  while (newPos < newSize) {
    unsigned char buf[24];
    if (!ctrl.Read(reinterpret_cast<char*>(buf), sizeof buf)) return corruptPatch();
    int64_t addLen = offtin(buf), copyLen = offtin(buf + 8), seek = offtin(buf + 16);
    if (addLen < 0 || copyLen < 0) return corruptPatch();
    idle = (addLen == 0 && copyLen == 0) ? idle + 1 : 0;
    if (idle > 16) return corruptPatch();

    // Diff bytes are added to the old bytes at the same position.
    if (addLen > newSize - newPos) return corruptPatch();
    if (!readInto(diff, addLen)) return corruptPatch();
    for (int64_t i = 0; i < addLen; ++i) {
      int64_t o = oldPos + i;
      if (o >= 0 && o < oldSize) out[static_cast<size_t>(newPos + i)] += oldData[static_cast<size_t>(o)];
    }
    newPos += addLen;
    if (__builtin_add_overflow(oldPos, addLen, &oldPos)) return corruptPatch();

    // Extra bytes are copied as they are.
    if (copyLen > newSize - newPos) return corruptPatch();
    if (!readInto(extra, copyLen)) return corruptPatch();
    newPos += copyLen;
    if (__builtin_add_overflow(oldPos, seek, &oldPos)) return corruptPatch();
  }
  return out;
}

}  // namespace qz
