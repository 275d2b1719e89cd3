// Language-specific scans: PHP and ASP files are decoded by the installed
// decoders and the decoded text is matched; Java archives are unpacked into a
// private temporary folder and each member is matched.
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/crypto.h"
#include "common/log.h"
#include "engine/errors.h"
#include "engine/php_prefilter.h"
#include "engine/session.h"
#include "engine/yara_scanner.h"

namespace qz {
namespace {

constexpr int64_t kMinPhpDecodeSize = 6;   // a PHP file of this size or more is offered to the decoder
constexpr int64_t kMinAspDecodeSize = 11;  // an ASP file must be above 10 bytes
constexpr size_t kMinDecodedOutput = 11;   // shorter decoder output counts as no decoded text
constexpr std::string_view kLambdaPrefix = "Evaluating 'function __lambda_func(){";
constexpr auto kAspDecodeTimeout = std::chrono::seconds(3);
// A PHP decoder gets this long per file: an external program that runs
// hostile code may never end, and one file must not hold the scan for ever.
constexpr auto kPhpDecodeTimeout = std::chrono::seconds(30);
// Decoded text beyond this size is refused (the decoder is then stopped).
constexpr size_t kMaxDecodedOutput = 64u << 20;

// Collects decoded text up to a limit; past it every write fails.
class CappedWriter : public Writer {
 public:
  using Writer::Write;
  explicit CappedWriter(size_t cap) : cap_(cap) {}
  Error Write(const char* buf, size_t n) override {
    if (n > cap_ - s_.size()) return Error::New("decoded output larger than " + std::to_string(cap_) + " bytes");
    s_.append(buf, n);
    return Error();
  }
  std::string& Data() { return s_; }

 private:
  size_t cap_;
  std::string s_;
};

std::string errnoText(const std::string& what, int e) { return what + ": " + std::strerror(e); }

// The file's absolute, cleaned path.
Result<std::string> absPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return Error::New(errnoText("getwd", errno));
  return JoinPath(buf, path);
}

bool flagged(const ScanResult& r) { return r.Type == RTYPE_BLACK || r.Type == RTYPE_SUSP; }

// A source file held open while it is decoded and matched, with its size.
struct OpenSource {
  int fd = -1;
  int64_t size = 0;
  Error Open(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::New(errnoText("open " + path, errno));
    size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    return Error();
  }
  ~OpenSource() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the whole file open at `fd` from its start (pread: the offset stays).
bool readWhole(int fd, int64_t size, std::string& out) {
  out.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// ---- unpacking ----

const Error& errOverLimit() {
  static const Error e = Error::New("ZIP UNCOMPRESS OVERLIMIT");
  return e;
}

// Removes the private folder however unpacking ends.
struct FolderGuard {
  std::string dir;
  ~FolderGuard() {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) StdLog("[unzip] remove", dir, ec.message());
  }
};

struct UnzipCloser {
  unzFile z;
  ~UnzipCloser() {
    if (z) unzClose(z);
  }
};

// Permission bits of an entry, as its creator recorded them. The owner can
// always read and write what is extracted (and enter folders), so that the
// member can be matched and the folder removed; no special bits are kept.
mode_t entryPerm(const unz_file_info64& info, bool dir) {
  unsigned creator = (info.version >> 8) & 0xFF;
  mode_t perm;
  if (creator == 3 || creator == 19) {  // Unix, OS X: st_mode in the high half
    perm = (info.external_fa >> 16) & 0777;
  } else {  // MS-DOS and the rest: read-only attribute only
    perm = (info.external_fa & 1) ? 0444 : 0666;
    if (dir) perm = 0777;
  }
  return perm | (dir ? 0700 : 0600);
}

// Where an entry goes below `root`: its name joined to the folder and cleaned.
// Empty when the name would leave the folder (or is the folder itself).
std::string placeInside(const std::string& root, const std::string& name) {
  std::string rel = CleanPath(name);
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);  // an absolute name lands inside, as when joined
  if (rel.empty() || rel == "." || rel == ".." || rel.compare(0, 3, "../") == 0) return "";
  return root + "/" + rel;
}

Error mkdirAll(const std::string& root, const std::string& dir, mode_t perm) {
  if (dir.size() <= root.size()) return Error();
  std::string parent = dir.substr(0, dir.rfind('/'));
  if (parent.size() > root.size()) {
    if (Error e = mkdirAll(root, parent, 0750)) return e;
  }
  if (::mkdir(dir.c_str(), perm) == 0) return Error();
  struct stat st;
  if (errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
  return Error::New(errnoText("mkdir " + dir, errno));
}

using MemberStep = std::function<Error(const std::string& path)>;

// Unpacks the archive at `archive` into a new folder "szipproc_*" below
// `tmpDir` (the system's temporary folder when empty), calling `step` for each
// extracted file in the order of the central directory. An archive whose
// entries declare more than `limit` bytes in all is refused before anything is
// extracted; one that inflates to more than `limit` bytes (its entries lie
// about their sizes) is stopped when the limit is passed. Names that would
// leave the folder are extracted under a fresh name inside it. The folder is
// removed when unpacking ends, whichever way it ends.
Error unzipEach(const std::string& archive, const std::string& tmpDir, int64_t limit, const MemberStep& step) {
  std::string base = tmpDir;
  if (base.empty()) {
    const char* t = std::getenv("TMPDIR");
    base = (t && *t) ? t : "/tmp";
  }
  std::string tmpl = JoinPath(base, "szipproc_XXXXXX");
  if (!::mkdtemp(tmpl.data())) return Error::New(errnoText("mkdtemp " + tmpl, errno));
  FolderGuard guard{tmpl};
  const std::string& root = guard.dir;

  UnzipCloser z{unzOpen64(archive.c_str())};
  if (!z.z) return Error::New("zip: not a valid zip file");

  // Declared sizes first: nothing is extracted from an archive that claims too much.
  uint64_t declared = 0;
  for (int rc = unzGoToFirstFile(z.z); rc == UNZ_OK; rc = unzGoToNextFile(z.z)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z.z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return Error::New("zip: bad central directory entry");
    }
    if (info.uncompressed_size > static_cast<uint64_t>(limit) - declared) return errOverLimit();
    declared += info.uncompressed_size;
  }

  int64_t written = 0;
  std::vector<char> nameBuf(65536);
  std::vector<char> buf(1 << 16);
  int index = 0;
  for (int rc = unzGoToFirstFile(z.z); rc == UNZ_OK; rc = unzGoToNextFile(z.z), ++index) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z.z, &info, nameBuf.data(), nameBuf.size() - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return Error::New("zip: bad central directory entry");
    }
    nameBuf[std::min<size_t>(info.size_filename, nameBuf.size() - 1)] = '\0';
    std::string name(nameBuf.data());
    const bool isDir = !name.empty() && name.back() == '/';
    const mode_t perm = entryPerm(info, isDir);
    std::string dest = placeInside(root, name);

    if (isDir) {
      if (dest.empty()) continue;  // a folder outside: nothing to extract into it later
      if (Error e = mkdirAll(root, dest, perm)) return e;
      continue;
    }

    int fd;
    if (dest.empty()) {
      // The name would place the file outside the folder: a fresh name inside it.
      std::string fresh = root + "/zipentry_" + std::to_string(index) + "_XXXXXX";
      fd = ::mkstemp(fresh.data());
      if (fd < 0) return Error::New(errnoText("create " + fresh, errno));
      ::fchmod(fd, perm);
      dest = fresh;
    } else {
      if (Error e = mkdirAll(root, dest.substr(0, dest.rfind('/')), 0750)) return e;
      fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, perm);
      if (fd < 0) return Error::New(errnoText("create " + dest, errno));
    }

    if (unzOpenCurrentFile(z.z) != UNZ_OK) {
      ::close(fd);
      return Error::New("zip: cannot open entry " + name);
    }
    Error err;
    for (;;) {
      int n = unzReadCurrentFile(z.z, buf.data(), static_cast<unsigned>(buf.size()));
      if (n == 0) break;
      if (n < 0) {
        err = Error::New("zip: cannot read entry " + name);
        break;
      }
      if (n > limit - written) {
        err = errOverLimit();
        break;
      }
      written += n;
      for (int off = 0; off < n && err.ok();) {
        ssize_t k = ::write(fd, buf.data() + off, static_cast<size_t>(n - off));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) err = Error::New(errnoText("write " + dest, errno));
        off += k > 0 ? static_cast<int>(k) : 0;
      }
      if (!err.ok()) break;
    }
    int closeRc = unzCloseCurrentFile(z.z);  // reports a checksum mismatch after a full read
    if (::close(fd) != 0 && err.ok()) err = Error::New(errnoText("close " + dest, errno));
    if (err.ok() && closeRc == UNZ_CRCERROR) err = Error::New("zip: checksum error in " + name);
    if (!err.ok()) return err;

    if (Error e = step(dest)) return e;
  }
  return Error();
}

}  // namespace

Result<ScanResult> YaraScanner::ScanPHP(const std::string& path) {
  Decoder* const php = phpDec();
  if (!php) {
    Result<ScanResult> r = ScanFile(path);
    if (r.ok() && r.value.Decode == 1) {
      // The rule only makes sense on decoded text.
      r.value.Handle = 0;
      r.value.Rule.clear();
      r.value.Type = RTYPE_WHITE;
    }
    return r;
  }
  OpenSource src;
  if (Error e = src.Open(path)) return {ScanResult{}, e};

  std::optional<std::string> decoded;
  std::optional<Result<ScanResult>> plain;
  bool decodable = src.size >= kMinPhpDecodeSize && src.size < MaxDecodeSize;
  // The same content decoded before in this scan gives its verdict; a file
  // without any dynamic construct is not worth running.
  std::string text, md5;
  if (decodable && (contentVerdicts || prefilterPhp) && readWhole(src.fd, src.size, text)) {
    md5 = Md5Hex(text);
    if (contentVerdicts) {
      if (std::optional<ScanResult> same = contentVerdicts->Find(kContentPhpDecoded, src.size, md5, path))
        return std::move(*same);
    }
    if (prefilterPhp && !PhpNeedsDecoding(text)) decodable = false;
  }
  Result<std::string> abs = absPath(path);
  if (!abs.ok()) {
    StdLogLine("GET ABS(" + path + "): " + abs.err.Text());
  } else if (decodable) {
    CappedWriter out(kMaxDecodedOutput);
    PendingDecode pending =
        php->BeginDecodeFromFile(Context::WithTimeout(Context::Background(), kPhpDecodeTimeout), abs.value, out);
    if (matchWhileDecoding) plain = ScanFile(path);
    Error e = pending.Wait();
    std::string_view text = out.Data();
    if (e.ok() && text.size() >= kMinDecodedOutput) {
      if (text.starts_with(kLambdaPrefix)) text.remove_prefix(kLambdaPrefix.size());
      decoded = "<?php " + std::string(text);
    }
  }
  Result<ScanResult> r = scanDecoded(path, src.size, decoded, *php, std::move(plain));
  if (contentVerdicts && !md5.empty() && r.value.MD5 == md5) contentVerdicts->Add(kContentPhpDecoded, r.value);
  return r;
}

Result<ScanResult> YaraScanner::ScanASP(const std::string& path) {
  Decoder* const asp = aspDec();
  if (!asp) return ScanFile(path);
  OpenSource src;
  if (Error e = src.Open(path)) return {ScanResult{}, e};

  std::optional<std::string> decoded;
  if (src.size >= kMinAspDecodeSize && src.size < MaxDecodeSize) {
    FileReader in(src.fd, false);
    CappedWriter out(kMaxDecodedOutput);
    auto ctx = Context::WithTimeout(Context::Background(), kAspDecodeTimeout);
    Error e = asp->DecodeFromStream(ctx, in, out);
    if (e.ok() && out.Data().size() >= kMinDecodedOutput) decoded = std::move(out.Data());
  }
  return scanDecoded(path, src.size, decoded, *asp);
}

Result<ScanResult> YaraScanner::scanDecoded(const std::string& path, int64_t size,
                                            const std::optional<std::string>& decoded, const Decoder& decoder,
                                            std::optional<Result<ScanResult>> plain) {
  Result<ScanResult> r;
  bool fromDecoded = false;
  if (decoded) {
    r = ScanMemory(*decoded, false);
    if (flagged(r.value)) {
      r.value.Decoder = decoder.Name();
      r.value.FileName = path;
      fromDecoded = true;
    }
  }
  if (!fromDecoded) {
    r = plain ? std::move(*plain) : ScanFile(path);
    r.value.Size = size;
  }
  if (r.value.MD5.empty()) {
    FileMD5 h = GetFileMD5(path);
    r.value.MD5 = h.md5;
    r.value.Size = h.size;
  }
  return r;
}

Result<ScanResult> YaraScanner::ScanWAR(const std::string& path) {
  ScanResult result;
  const std::string relBase = tmpDir.empty() ? "" : CleanPath(tmpDir);
  Error e = unzipEach(path, tmpDir, maxUnzipSize, [&](const std::string& member) -> Error {
    Result<ScanResult> r = ScanFile(member);
    if (!flagged(r.value)) return Error();
    result = std::move(r.value);
    result.FileName = path;
    // The member's path relative to tmpDir; none can be formed when tmpDir is empty.
    result.SubName.clear();
    if (!relBase.empty() && member.compare(0, relBase.size() + 1, relBase + "/") == 0) {
      result.SubName = member.substr(relBase.size() + 1);
    }
    return result.Type == RTYPE_BLACK ? ErrDone() : Error();
  });
  if (e && !e.Is(ErrDone())) StdLog("[unzip]", path, e.Text());
  return result;
}

}  // namespace qz
