/*
 * Loops over the Reader and Writer interfaces, plus a Reader over a file descriptor. ReadUpTo,
 * ReadAll and Copy call Read until it returns zero or an error, and differ in what they do with an
 * error. FileReader retries reads interrupted by signals, and Close closes the descriptor only
 * when the reader owns it.
 */
#include "common/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/file.h"

namespace qz {

size_t ReadUpTo(Reader& r, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    Result<size_t> k = r.Read(buf + got, n - got);
    // An error is dropped here; the caller only sees fewer than n bytes, as at end of stream.
    if (!k.ok() || k.value == 0) break;
    got += k.value;
  }
  return got;
}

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
    // On a read or write error, the bytes written so far are still returned in total.
    if (!res.ok()) return {total, res.err};
    if (res.value == 0) return total;
    if (Error e = w.Write(buf, res.value)) return {total, e};
    total += res.value;
  }
}

Result<std::unique_ptr<FileReader>> FileReader::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("open " + path, errno);
  // The reader owns the descriptor it opened, so Close will close it.
  return std::make_unique<FileReader>(fd, true);
}

Result<size_t> FileReader::Read(char* buf, size_t n) {
  if (fd_ < 0) return Error::New("read: file already closed");
  for (;;) {
    ssize_t k = ::read(fd_, buf, n);
    if (k >= 0) return static_cast<size_t>(k);
    if (errno != EINTR) return ErrnoError("read", errno);
  }
}

Error FileReader::Close() {
  if (fd_ >= 0 && owned_) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return ErrnoError("close", errno);
  }
  fd_ = -1;
  return Error();
}

}  // namespace qz
