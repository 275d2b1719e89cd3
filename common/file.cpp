/*
 * Turns errno values into error texts, owns descriptors through UniqueFd, and opens and reads the
 * files of a scan. OpenScannedAt opens with flags that refuse a final symbolic link and never wait
 * on a FIFO or device. It then checks with fstat that the descriptor is a regular file and, when
 * given, the device and inode the walk recorded. Only after those checks pass does the descriptor
 * move into out.fd. The read helpers work on an already open descriptor, ReadAt through pread.
 */
#include "common/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qz {

std::string ErrnoText(std::string_view what, int e) {
  std::string s(what);
  s += ": ";
  s += std::strerror(e);
  return s;
}

Error ErrnoError(std::string_view what, int e) { return Error::New(ErrnoText(what, e)); }

Error PathError(std::string_view op, std::string_view path, int e) {
  std::string reason = std::strerror(e);
  // Only an ASCII capital first letter is lowered, so "Permission denied" becomes "permission
  // denied".
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  std::string s(op);
  s += ' ';
  s += path;
  s += ": ";
  s += reason;
  return Error::New(std::move(s));
}

void UniqueFd::Reset(int fd) {
  // The fd_ != fd test keeps Reset(Get()) from closing the descriptor it is about to hold.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

namespace {

constexpr int kScannedOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

Error refuse(OpenRefusal r, OpenRefusal* why, std::string text) {
  if (why) *why = r;
  return Error::New(std::move(text));
}

}  // namespace

Error OpenScannedAt(int dirFd, const char* name, const struct stat* seen, const std::string& shownPath,
                    ScannedFile& out, OpenRefusal* why) {
  // Clearing first means any refusal below leaves out.fd empty, even if out held a descriptor
  // before; out.path is set either way.
  out.fd.Reset();
  out.path = shownPath;
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not hang
  // the scan; such a file is refused below without a single read.
  int fd = ::openat(dirFd, name, kScannedOpenFlags);
  if (fd < 0) {
    const int e = errno;
    // With O_NOFOLLOW, openat fails with ELOOP when the last component is a symbolic link, which
    // is reported apart as kLink.
    if (e == ELOOP) return refuse(OpenRefusal::kLink, why, "open " + shownPath + ": a symbolic link, not followed");
    return refuse(OpenRefusal::kOpenFailed, why, ErrnoText("open " + shownPath, e));
  }
  // From here held closes the descriptor on every early return.
  UniqueFd held(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(OpenRefusal::kOpenFailed, why, ErrnoText("fstat " + shownPath, errno));
  if (!S_ISREG(st.st_mode)) {
    return refuse(OpenRefusal::kNotRegular, why, "open " + shownPath + ": not a regular file");
  }
  // Catches a name swapped for another file between the walk's stat and this open.
  if (seen && (st.st_dev != seen->st_dev || st.st_ino != seen->st_ino)) {
    return refuse(OpenRefusal::kChanged, why, "open " + shownPath + ": replaced by another file while scanning");
  }
  // A regular file never blocks, but later readers expect blocking semantics.
  const int fl = ::fcntl(fd, F_GETFL);
  // A failed F_GETFL is ignored and the descriptor is kept.
  if (fl >= 0 && (fl & O_NONBLOCK)) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  out.fd = std::move(held);
  out.st = st;
  if (why) *why = OpenRefusal::kOpened;
  return Error();
}

Error OpenScannedPath(const std::string& path, ScannedFile& out, OpenRefusal* why) {
  return OpenScannedAt(AT_FDCWD, path.c_str(), nullptr, path, out, why);
}

Error ReadStream(int fd, const std::function<bool(std::string_view)>& piece) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoError("read", errno);
    if (n == 0) return Error();
    if (!piece(std::string_view(buf, static_cast<size_t>(n)))) return Error();
  }
}

bool ReadWhole(int fd, size_t cap, std::string& out) {
  struct stat st {};
  // A file already larger than cap at fstat time is refused before any read.
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > cap) return false;
  out.resize(static_cast<size_t>(st.st_size) + 1);  // one spare byte tells a file that grew
  size_t got = 0;
  for (;;) {
    // Growth stops at cap + 1 bytes, and filling that means the file exceeds cap. Example: cap 10,
    // st_size 4 gives 5 bytes, then 10, then 11; a full 11-byte buffer is refused.
    if (got == out.size()) {
      if (out.size() > cap) return false;
      out.resize(std::min(cap + 1, out.size() * 2));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > cap) return false;
  out.resize(got);
  return true;
}

Error ReadAt(int fd, int64_t offset, size_t n, std::string& out) {
  out.resize(n);
  size_t got = 0;
  while (got < n) {
    ssize_t k = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      out.resize(got);
      return ErrnoError("read", errno);
    }
    // End of file ends the loop without error, so out can be shorter than n.
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  out.resize(got);
  return Error();
}

}  // namespace qz
