// Descriptors and the one way a scanned file is opened and read.
//
// UniqueFd owns a descriptor and closes it once. OpenScannedAt is the only
// call that opens a file of a scanned tree for reading: it opens the name
// relative to the folder descriptor the walk holds, never follows a link,
// never blocks on a FIFO or a device, and checks with fstat that what it got
// is the regular file (device and inode) the walk saw. Everything a scan
// reads of that file is read through the returned descriptor with the
// helpers below.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace qz {

// "<what>: <reason of errno e>" — the one errno-to-text formatter.
std::string ErrnoText(std::string_view what, int e);
// An Error carrying ErrnoText(what, e).
Error ErrnoError(std::string_view what, int e);
// "<op> <path>: <reason>" with the reason's first letter in lower case, the
// form of the messages users see from file operations of the reports and
// the configuration ("open /x/result.csv: permission denied").
Error PathError(std::string_view op, std::string_view path, int e);

// A move-only owner of one file descriptor (-1: none).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and holds `fd` instead.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Why OpenScannedAt refused a file. Only kOpened yields a descriptor.
enum class OpenRefusal {
  kOpened,      // a regular file, the one the walk saw
  kLink,        // the name is a symbolic link now
  kNotRegular,  // a FIFO, device, socket or folder
  kChanged,     // another file (device or inode) than the walk saw
  kOpenFailed,  // open failed otherwise (vanished, no permission, ...)
};

// An open scanned file: its descriptor (blocking mode, read-only) and fstat.
struct ScannedFile {
  UniqueFd fd;
  struct stat st {};
  std::string path;  // as shown in verdicts and logs; never opened again
  int64_t Size() const { return static_cast<int64_t>(st.st_size); }
};

// Opens `name` in the folder open at `dirFd` (AT_FDCWD: the working folder)
// with O_RDONLY|O_NOFOLLOW|O_NONBLOCK|O_NOCTTY|O_CLOEXEC, checks that it is a
// regular file and, when `seen` is given, that its device and inode are those
// of `seen`; then clears O_NONBLOCK. On refusal `out.fd` stays empty, `why`
// says which check failed and the error names the file (`shownPath`).
Error OpenScannedAt(int dirFd, const char* name, const struct stat* seen, const std::string& shownPath,
                    ScannedFile& out, OpenRefusal* why = nullptr);
// The same for a path given whole (its last component is not followed; the
// folders above it are resolved as usual). For files named by a caller, not
// met by a walk: a single file given as scan root, members unpacked into the
// scan's private folder, tests.
Error OpenScannedPath(const std::string& path, ScannedFile& out, OpenRefusal* why = nullptr);

// Reads from `fd` (at its current offset) until the end, in pieces handed to
// `piece`; a piece callback returning false stops the read. Retries EINTR.
Error ReadStream(int fd, const std::function<bool(std::string_view)>& piece);
// Reads the whole rest of `fd` into `out` when it is at most `cap` bytes.
// Returns false (with `out` unspecified) when there is more, or a read fails.
bool ReadWhole(int fd, size_t cap, std::string& out);
// Reads up to `n` bytes from `offset` into `out` (shorter at the end of file).
Error ReadAt(int fd, int64_t offset, size_t n, std::string& out);

}  // namespace qz
