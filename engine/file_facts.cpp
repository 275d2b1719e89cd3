/*
 * Rereads a scanned file from its start and hashes it with MD5 and SHA-256 in the same pass. The
 * SHA-256 is kept only when the new MD5 equals the one the scan recorded.
 */
#include "engine/file_facts.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

#include "common/crypto.h"
#include "common/file.h"

namespace qz {
namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string finish(EVP_MD_CTX* c) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(c, d, &n);
  // n is the digest length the algorithm reports (16 for MD5, 32 for SHA-256), so the hex text has
  // 32 or 64 characters.
  return HexEncode(std::string_view(reinterpret_cast<const char*>(d), n));
}

}  // namespace

void AddFileFacts(ScanResult& r, int fd, const struct stat& st) {
  r.MTime = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  r.SHA256.clear();
  // Hashing must start at offset 0, so a descriptor that cannot seek back gets no SHA-256.
  if (r.MD5.empty() || fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return;
  MdCtx md5(EVP_MD_CTX_new()), sha(EVP_MD_CTX_new());
  if (!md5 || !sha || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1)
    return;
  Error e = ReadStream(fd, [&](std::string_view piece) {
    EVP_DigestUpdate(md5.get(), piece.data(), piece.size());
    EVP_DigestUpdate(sha.get(), piece.data(), piece.size());
    return true;
  });
  // A read error or a different MD5 leaves SHA256 empty, so no digest of other content is attached
  // to this verdict.
  if (e || finish(md5.get()) != r.MD5) return;
  r.SHA256 = finish(sha.get());
}

}  // namespace qz
