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
#include "common/file.h"
#include "common/log.h"
#include "engine/decide.h"
#include "engine/errors.h"
#include "engine/page_edges.h"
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

// The file's absolute, cleaned path.
Result<std::string> absPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return Error::New(ErrnoText("getwd", errno));
  return JoinPath(buf, path);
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

// minizip reads the archive through these functions: a private stdio stream
// over a duplicate of the archive's safe descriptor (the name minizip passes
// is not used), so the archive is never opened again by its path.
voidpf openArchiveFd(voidpf opaque, const void*, int) {
  const int fd = ::fcntl(*static_cast<const int*>(opaque), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::rewind(f);
  return f;
}

zlib_filefunc64_def archiveFuncs(const int* fd) {
  zlib_filefunc64_def ff;
  fill_fopen64_filefunc(&ff);  // stdio read, seek, tell, close and error over the stream
  ff.zopen64_file = openArchiveFd;
  ff.opaque = const_cast<int*>(fd);
  return ff;
}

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
  return Error::New(ErrnoText("mkdir " + dir, errno));
}

using MemberStep = std::function<Error(const std::string& path)>;

// Fails when the entries declare more than `limit` bytes in all.
Error checkDeclaredSize(unzFile z, int64_t limit) {
  uint64_t declared = 0;
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return Error::New("zip: bad central directory entry");
    }
    if (info.uncompressed_size > static_cast<uint64_t>(limit) - declared) return errOverLimit();
    declared += info.uncompressed_size;
  }
  return Error();
}

// Creates the file an entry is extracted to: at `dest` (its folders made),
// or under a fresh name inside `root` when `dest` is empty (the name would
// have left the folder); `dest` then names it.
Result<UniqueFd> createMember(const std::string& root, int index, mode_t perm, std::string& dest) {
  if (dest.empty()) {
    std::string fresh = root + "/zipentry_" + std::to_string(index) + "_XXXXXX";
    UniqueFd fd(::mkstemp(fresh.data()));
    if (!fd) return ErrnoError("create " + fresh, errno);
    ::fchmod(fd.Get(), perm);
    dest = fresh;
    return fd;
  }
  if (Error e = mkdirAll(root, dest.substr(0, dest.rfind('/')), 0750)) return e;
  UniqueFd fd(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, perm));
  if (!fd) return ErrnoError("create " + dest, errno);
  return fd;
}

// Inflates the current entry into `fd`, counting its bytes into `written`
// and failing once they pass `limit`; checks the entry's checksum.
Error inflateEntry(unzFile z, const std::string& name, int fd, const std::string& dest, int64_t limit,
                   int64_t& written) {
  if (unzOpenCurrentFile(z) != UNZ_OK) return Error::New("zip: cannot open entry " + name);
  std::vector<char> buf(1 << 16);
  Error err;
  for (;;) {
    int n = unzReadCurrentFile(z, buf.data(), static_cast<unsigned>(buf.size()));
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
      if (k < 0) err = ErrnoError("write " + dest, errno);
      off += k > 0 ? static_cast<int>(k) : 0;
    }
    if (!err.ok()) break;
  }
  int closeRc = unzCloseCurrentFile(z);  // reports a checksum mismatch after a full read
  if (err.ok() && closeRc == UNZ_CRCERROR) err = Error::New("zip: checksum error in " + name);
  return err;
}

// Unpacks the archive open at `archiveFd` into a new folder "szipproc_*"
// below `tmpDir` (the system's temporary folder when empty), calling `step`
// for each extracted file in the order of the central directory. An archive
// whose entries declare more than `limit` bytes in all is refused before
// anything is extracted; one that inflates to more than `limit` bytes (its
// entries lie about their sizes) is stopped when the limit is passed. Names
// that would leave the folder are extracted under a fresh name inside it. The
// folder is removed when unpacking ends, whichever way it ends.
Error unzipEach(int archiveFd, const std::string& tmpDir, int64_t limit, const MemberStep& step) {
  std::string base = tmpDir;
  if (base.empty()) {
    const char* t = std::getenv("TMPDIR");
    base = (t && *t) ? t : "/tmp";
  }
  std::string tmpl = JoinPath(base, "szipproc_XXXXXX");
  if (!::mkdtemp(tmpl.data())) return ErrnoError("mkdtemp " + tmpl, errno);
  FolderGuard guard{tmpl};
  const std::string& root = guard.dir;

  zlib_filefunc64_def funcs = archiveFuncs(&archiveFd);
  UnzipCloser z{unzOpen2_64("archive", &funcs)};
  if (!z.z) return Error::New("zip: not a valid zip file");
  // Declared sizes first: nothing is extracted from an archive that claims too much.
  if (Error e = checkDeclaredSize(z.z, limit)) return e;

  int64_t written = 0;
  std::vector<char> nameBuf(65536);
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
    Result<UniqueFd> fd = createMember(root, index, perm, dest);
    if (!fd.ok()) return fd.err;
    Error err = inflateEntry(z.z, name, fd.value.Get(), dest, limit, written);
    if (::close(fd.value.Release()) != 0 && err.ok()) err = ErrnoError("close " + dest, errno);
    if (!err.ok()) return err;
    if (Error e = step(dest)) return e;
  }
  return Error();
}

}  // namespace

// ---- by path: open safely, then scan the open file ----

Result<ScanResult> YaraScanner::scanPath(const std::string& path,
                                         Result<ScanResult> (YaraScanner::*scan)(ScannedFile&)) {
  ScannedFile f;
  if (Error e = OpenScannedPath(path, f)) return {ScanResult{}, e};
  return (this->*scan)(f);
}

Result<ScanResult> YaraScanner::ScanPHP(const std::string& path) { return scanPath(path, &YaraScanner::ScanPHPFile); }
Result<ScanResult> YaraScanner::ScanASP(const std::string& path) { return scanPath(path, &YaraScanner::ScanASPFile); }
// An archive that cannot be opened is logged like one that cannot be read:
// an empty verdict, no error.
Result<ScanResult> YaraScanner::ScanWAR(const std::string& path) {
  ScannedFile f;
  if (Error e = OpenScannedPath(path, f)) {
    StdLog("[unzip]", path, e.Text());
    return ScanResult{};
  }
  return ScanWARFile(f);
}

Result<ScanResult> YaraScanner::ScanByExt(ScannedFile& f, const std::string& ext) {
  if (ext == ".php") return ScanPHPFile(f);
  if (ext == ".asp") return ScanASPFile(f);
  if (ext == ".war" || ext == ".jar" || ext == ".ear") return ScanWARFile(f);
  if (std::optional<PageCode> code = ServerPageCode(ext)) return scanServerPage(f, *code);
  return ScanOpened(f);
}

namespace {

// Segments matched on their own: at most this long (the size of the small
// scripts the rules for one-liners judge), from a file longer than that.
constexpr size_t kEdgeBlockMax = 4096;

auto pageEdges(PageCode code) {
  return [code](std::string_view head, std::string_view tail, size_t size, size_t max) {
    return ServerPageEdgeSegments(head, tail, size, max, code);
  };
}

}  // namespace

void YaraScanner::matchEdgeBlocks(ScannedFile& f, std::string_view whole, ScanResult& res, const EdgeFinder& find) {
  if (res.Type == RTYPE_BLACK || f.Size() <= static_cast<int64_t>(kEdgeBlockMax) || f.Size() > MaxScanSize) return;
  const auto size = static_cast<size_t>(f.Size());
  std::string head, tail;
  std::string_view h, t;
  if (whole.size() == size) {
    h = whole.substr(0, kEdgeBlockMax);
    t = whole.substr(size - kEdgeBlockMax);
  } else {
    if (ReadAt(f.fd.Get(), 0, kEdgeBlockMax, head) ||
        ReadAt(f.fd.Get(), f.Size() - kEdgeBlockMax, kEdgeBlockMax, tail) || head.size() != kEdgeBlockMax ||
        tail.size() != kEdgeBlockMax)
      return;
    h = head;
    t = tail;
  }
  for (std::string_view block : find(h, t, size, kEdgeBlockMax)) {
    ScanResult b = WhiteResult(f.path);
    matchBuffer(block, f.path, b);
    if (!Flagged(b) || b.Decode == 1) continue;  // (rules for decoded text do not apply)
    if (res.Type == RTYPE_SUSP && b.Type != RTYPE_BLACK) continue;
    static_cast<MetaResult&>(res) = static_cast<MetaResult&>(b);
    res.Type = b.Type;
    res.Judge = b.Judge;
    res.Decoder.clear();  // the file's own text decides, not a decoder's output
    if (res.Type == RTYPE_BLACK) return;
  }
}

Result<ScanResult> YaraScanner::scanServerPage(ScannedFile& f, PageCode code) {
  std::string_view whole;
  Result<ScanResult> r = scanOpened(f, whole);
  if (r.ok()) matchEdgeBlocks(f, whole, r.value, pageEdges(code));
  releaseLargeBuffer();
  return r;
}

Result<ScanResult> YaraScanner::ScanPHPFile(ScannedFile& f) {
  Decoder* const php = phpDec();
  if (!php) {
    std::string_view whole;
    Result<ScanResult> r = scanOpened(f, whole);
    if (r.ok() && r.value.Decode == 1) {
      // The rule only makes sense on decoded text.
      r.value.Handle = 0;
      r.value.Rule.clear();
      r.value.Type = RTYPE_WHITE;
    }
    if (r.ok()) matchEdgeBlocks(f, whole, r.value, PhpEdgeBlocks);
    releaseLargeBuffer();
    return r;
  }
  std::optional<std::string> decoded;
  std::optional<Result<ScanResult>> plain;
  Result<std::string> abs = absPath(f.path);
  // The bytes are read once here: they serve the content check, the
  // pre-filter, the decoder and the plain match, and their MD5 is taken once.
  std::string source, md5;
  const bool haveSource = f.Size() >= kMinPhpDecodeSize && f.Size() < MaxDecodeSize && f.Size() <= MaxScanSize &&
                          !ReadAt(f.fd.Get(), 0, static_cast<size_t>(f.Size()), source);
  bool decodable = haveSource;
  if (haveSource) md5 = Md5Hex(source);
  // The same content decoded before in this scan gives its verdict again.
  if (decodable && contentVerdicts) {
    if (std::optional<ScanResult> same = contentVerdicts->Find(kContentPhpDecoded, f.Size(), md5, f.path))
      return std::move(*same);
  }
  // A file without any dynamic construct shows nothing more when run.
  if (decodable && prefilterPhp && !PhpNeedsDecoding(source)) decodable = false;
  if (!abs.ok()) {
    StdLogLine("GET ABS(" + f.path + "): " + abs.err.Text());
  } else if (decodable) {
    // The decoder gets a copy of the bytes read here through the file's
    // descriptor, never the path: the file is not opened a second time.
    CappedWriter out(kMaxDecodedOutput);
    PendingDecode pending = php->BeginDecodeSource(Context::WithTimeout(Context::Background(), kPhpDecodeTimeout),
                                                   abs.value, std::string(source), out);
    if (matchWhileDecoding) plain = ScanContent(f, source, md5);
    Error e = pending.Wait();
    std::string_view text = out.Data();
    if (e.ok() && text.size() >= kMinDecodedOutput) {
      if (text.starts_with(kLambdaPrefix)) text.remove_prefix(kLambdaPrefix.size());
      decoded = "<?php " + std::string(text);
    }
  }
  const PlainContent content{haveSource ? &source : nullptr, md5};
  Result<ScanResult> r = scanDecoded(f, decoded, *php, std::move(plain), content);
  if (r.ok()) matchEdgeBlocks(f, haveSource ? std::string_view(source) : std::string_view(), r.value, PhpEdgeBlocks);
  if (haveSource && contentVerdicts && r.value.MD5 == md5) contentVerdicts->Add(kContentPhpDecoded, r.value);
  return r;
}

Result<ScanResult> YaraScanner::ScanASPFile(ScannedFile& f) {
  Decoder* const asp = aspDec();
  if (!asp) return scanServerPage(f, PageCode::kKeywords);
  std::optional<std::string> decoded;
  if (f.Size() >= kMinAspDecodeSize && f.Size() < MaxDecodeSize && f.Size() <= MaxScanSize &&
      ::lseek(f.fd.Get(), 0, SEEK_SET) == 0) {
    FileReader in(f.fd.Get(), false);
    CappedWriter out(kMaxDecodedOutput);
    auto ctx = Context::WithTimeout(Context::Background(), kAspDecodeTimeout);
    Error e = asp->DecodeFromStream(ctx, in, out);
    if (e.ok() && out.Data().size() >= kMinDecodedOutput) decoded = std::move(out.Data());
  }
  Result<ScanResult> r = scanDecoded(f, decoded, *asp);
  if (r.ok()) matchEdgeBlocks(f, {}, r.value, pageEdges(PageCode::kKeywords));
  return r;
}

Result<ScanResult> YaraScanner::scanDecoded(ScannedFile& f, const std::optional<std::string>& decoded,
                                            const Decoder& decoder, std::optional<Result<ScanResult>> plain,
                                            const PlainContent& content) {
  auto plainVerdict = [&]() -> Result<ScanResult> {
    Result<ScanResult> p;
    if (plain) {
      p = std::move(*plain);
      plain.reset();
    } else if (content.bytes) {
      p = ScanContent(f, *content.bytes, content.md5);
    } else {
      p = ScanOpened(f);
    }
    p.value.Size = f.Size();
    return p;
  };
  Result<ScanResult> r;
  bool fromDecoded = false;
  if (decoded) {
    r = ScanMemory(*decoded, false);
    if (DecodedWins(r.value)) {
      r.value.Decoder = decoder.Name();
      r.value.FileName = f.path;
      fromDecoded = true;
    }
  }
  if (fromDecoded && r.value.Type != RTYPE_BLACK) {
    // A suspicion found in the decoded text does not hide a file whose own text is black.
    Result<ScanResult> p = plainVerdict();
    if (p.value.Type == RTYPE_BLACK) {
      r = std::move(p);
      fromDecoded = false;
    }
  } else if (!fromDecoded) {
    r = plainVerdict();
  }
  if (r.value.MD5.empty() && content.bytes) {
    r.value.MD5 = content.md5;
    r.value.Size = static_cast<int64_t>(content.bytes->size());
  } else if (r.value.MD5.empty() && f.Size() <= MaxScanSize) {
    FileMD5 h = GetFdMD5(f.fd.Get());
    r.value.MD5 = h.md5;
    r.value.Size = h.size;
  }
  return r;
}

Result<ScanResult> YaraScanner::ScanWARFile(ScannedFile& f) {
  ScanResult result;
  const std::string relBase = tmpDir.empty() ? "" : CleanPath(tmpDir);
  Error e = unzipEach(f.fd.Get(), tmpDir, maxUnzipSize, [&](const std::string& member) -> Error {
    // Members are files this scan wrote into its private folder.
    Result<ScanResult> r = ScanFile(member);
    if (!Flagged(r.value)) return Error();
    result = std::move(r.value);
    result.FileName = f.path;
    // The member's path relative to tmpDir; none can be formed when tmpDir is empty.
    result.SubName.clear();
    if (!relBase.empty() && member.compare(0, relBase.size() + 1, relBase + "/") == 0) {
      result.SubName = member.substr(relBase.size() + 1);
    }
    return result.Type == RTYPE_BLACK ? ErrDone() : Error();
  });
  if (e && !e.Is(ErrDone())) {
    // Not read through: the verdict carries no MD5, so no later scan takes it as final.
    StdLog("[unzip]", f.path, e.Text());
    return result;
  }
  if (!Flagged(result)) {
    // A clean archive carries its own MD5, as every clean file does; with it an
    // incremental rescan keeps the verdict instead of unpacking the archive again.
    result = WhiteResult(f.path);
    const FileMD5 h = GetFdMD5(f.fd.Get());
    result.MD5 = h.md5;
    result.Size = h.size;
  }
  return result;
}

}  // namespace qz
