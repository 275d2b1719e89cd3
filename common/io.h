// Minimal byte-stream interfaces used between modules.
//
// A Reader yields bytes until it returns 0 (end) or an error; a Writer accepts
// bytes. Both are small on purpose: files, memory buffers, gzip streams, pipes
// and embedded assets all implement them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace qz {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes into buf. Returns the count (0 at the end) or an error.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Releases the stream's resources. Reading after Close is undefined.
  virtual Error Close() { return Error(); }
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all n bytes or returns an error.
  virtual Error Write(const char* buf, size_t n) = 0;
  Error Write(std::string_view s) { return Write(s.data(), s.size()); }
};

// Reads over a memory range that it does not own (for example, an embedded asset).
class MemReader : public Reader {
 public:
  MemReader(const void* data, size_t size) : p_(static_cast<const char*>(data)), n_(size) {}
  explicit MemReader(std::string_view s) : MemReader(s.data(), s.size()) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = n < n_ - off_ ? n : n_ - off_;
    if (k) memcpy(buf, p_ + off_, k);
    off_ += k;
    return k;
  }

 private:
  const char* p_;
  size_t n_, off_ = 0;
};

// Reads over a string that it owns.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string s) : s_(std::move(s)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = n < s_.size() - off_ ? n : s_.size() - off_;
    if (k) memcpy(buf, s_.data() + off_, k);
    off_ += k;
    return k;
  }
  const std::string& Data() const { return s_; }

 private:
  std::string s_;
  size_t off_ = 0;
};

// Collects everything written into a string.
class StringWriter : public Writer {
 public:
  using Writer::Write;
  Error Write(const char* buf, size_t n) override {
    s_.append(buf, n);
    return Error();
  }
  std::string& Data() { return s_; }
  void Reset() { s_.clear(); }

 private:
  std::string s_;
};

// Reads a file descriptor; closes it on Close or destruction when it owns it.
// Interrupted reads are retried.
class FileReader : public Reader {
 public:
  // Opens `path` read-only; the error text is "open <path>: <reason>".
  static Result<std::unique_ptr<FileReader>> Open(const std::string& path);
  FileReader(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FileReader() override { Close(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  Result<size_t> Read(char* buf, size_t n) override;
  Error Close() override;
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// Reads until `n` bytes are in `buf`, the stream ends or fails; returns the count.
size_t ReadUpTo(Reader& r, char* buf, size_t n);
// Reads a stream to its end. On error, `out` holds what was read before it.
Error ReadAll(Reader& r, std::string& out);
// Copies a stream into a writer; returns the bytes copied and the first error.
Result<size_t> Copy(Writer& w, Reader& r);

}  // namespace qz
