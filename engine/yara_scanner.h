// The rule engine: one compiled YARA rule set, loaded once from a stream,
// that turns a file or a buffer into a ScanResult. The same object holds the
// fuzzy-hash rules, the installed source decoders and the size limits of the
// language-specific scans.
//
// A YaraScanner is used by one task at a time. The compiled rules are shared
// read-only (YaraRules); all per-scan state lives in the YaraScanner and its
// RuleScanner, so a scan session that scans on several threads gives each
// thread a scanner of its own made by NewWorker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/file.h"
#include "common/io.h"
#include "engine/fuzzy.h"
#include "engine/page_edges.h"
#include "engine/scan.h"
#include "engine/scan_state.h"
#include "engine/seams.h"
#include "engine/verdict.h"

struct YR_RULES;
struct YR_SCAN_CONTEXT;  // libyara names it YR_SCANNER too
struct YR_EXTERNAL_VARIABLE;

namespace qz {

struct ScanOption;

// Initialises libyara once per process (later calls do nothing).
void EnsureYaraInitialized();

// Owns a compiled rule set.
class YaraRules {
 public:
  // Loads rules saved by the library (the stream begins with "YARA").
  static Result<std::shared_ptr<YaraRules>> Load(Reader& r);
  ~YaraRules();
  YaraRules(const YaraRules&) = delete;
  YaraRules& operator=(const YaraRules&) = delete;
  YR_RULES* get() const { return rules_; }

 private:
  explicit YaraRules(YR_RULES* r) : rules_(r) {}
  YR_RULES* rules_;
};

// The version text of a table of external variables (see RuleVersion).
Result<std::string> RuleVersionOf(const YR_EXTERNAL_VARIABLE* table);

// What one rule scan found: the metadata and strings of the first matching rule.
struct RuleHit {
  bool matched = false;
  MetaResult meta;
};

// Owns one YR_SCANNER over shared rules (fast mode, no time-out).
class RuleScanner {
 public:
  static Result<std::unique_ptr<RuleScanner>> New(std::shared_ptr<YaraRules> rules);
  ~RuleScanner();
  RuleScanner(const RuleScanner&) = delete;
  RuleScanner& operator=(const RuleScanner&) = delete;
  Result<RuleHit> ScanFd(int fd);
  Result<RuleHit> ScanMem(const void* data, size_t size);

 private:
  RuleScanner(std::shared_ptr<YaraRules> rules, YR_SCAN_CONTEXT* s) : rules_(std::move(rules)), scanner_(s) {}
  std::shared_ptr<YaraRules> rules_;
  YR_SCAN_CONTEXT* scanner_;
};

// The text of a libyara error code.
std::string YaraErrorText(int code);

// The verdict of a file before anything matched: white, with its path.
ScanResult WhiteResult(const std::string& path);

struct FileMD5 {
  std::string md5;  // 32 lower-case hex digits; "" when the file could not be read
  int64_t size = 0;
  bool ok = false;
};

class YaraScanner {
 public:
  YaraScanner(std::shared_ptr<YaraRules> rules, std::unique_ptr<RuleScanner> scanner);
  ~YaraScanner();
  YaraScanner(const YaraScanner&) = delete;
  YaraScanner& operator=(const YaraScanner&) = delete;

  // The text of the external variable "rule_version"; "NOT FOUND" or
  // "FOUND UNSUPPORT DATA TYPE" otherwise (also written to the standard log).
  Result<std::string> RuleVersion() const;

  // ---- Scanning a file that the walk opened (engine/decide.h tells how a
  // verdict is reached). Every read goes through `f.fd`, from offset 0. ----
  // Dispatches by the (lower-case) extension: ScanPHPFile, ScanASPFile,
  // ScanWARFile or ScanOpened.
  Result<ScanResult> ScanByExt(ScannedFile& f, const std::string& ext);
  // Matches the file, hashes it (MD5, fuzzy hash) and applies the fuzzy-hash
  // rules. A file larger than MaxScanSize is not matched whole (see
  // scanOversized). The error is always empty.
  Result<ScanResult> ScanOpened(ScannedFile& f);
  // The same for the whole content of f, already read (md5: its MD5, or empty
  // to compute it here): no second read of the file.
  ScanResult ScanContent(const ScannedFile& f, std::string_view content, std::string_view md5);
  Result<ScanResult> ScanPHPFile(ScannedFile& f);
  Result<ScanResult> ScanASPFile(ScannedFile& f);
  Result<ScanResult> ScanWARFile(ScannedFile& f);

  // ---- The same by path, for callers that hold no walk (tests, tools): the
  // file is opened with OpenScannedPath. The error is set only when the file
  // cannot be opened (or is not a regular file); the result then carries the
  // path and type white. ----
  Result<ScanResult> ScanFile(const std::string& path);
  Result<ScanResult> ScanPHP(const std::string& path);
  Result<ScanResult> ScanASP(const std::string& path);
  Result<ScanResult> ScanWAR(const std::string& path);

  // Matches a buffer (decoded text); no fuzzy-hash step. The error is always empty.
  Result<ScanResult> ScanMemory(std::string_view data, bool withMD5);
  FileMD5 GetFileMD5(const std::string& path) const;
  static FileMD5 GetFdMD5(int fd);
  static std::string GetMemMD5(std::string_view data);
  void SetMaxFileSize(int64_t size) { MaxFileSize = size; }
  // Releases the compiled rules and the installed decoders; a second call does nothing.
  void Destroy();

  // A scanner for another thread: its own rule scanner and read buffer over the
  // same compiled rules, copies of the fuzzy-hash rules and of the limits, and
  // this scanner's decoders borrowed (they must be safe to call concurrently).
  // This scanner must outlive the worker and keep its decoders meanwhile.
  Result<std::unique_ptr<YaraScanner>> NewWorker() const;
  // Set on the scanners of the parallel pool: while a PHP file is being
  // decoded in a worker process, the plain file is matched on this thread, so
  // that the decoder's process and this thread keep two cores busy. The
  // verdict is the same; only the plain match is sometimes not needed.
  bool matchWhileDecoding = false;

  // Fuzzy-hash rules. LoadSsdeepRules replaces the rule list; on error it is unchanged.
  Error LoadSsdeepRules(Reader& r);
  static std::string GetMemSsdeep(std::string_view data);
  static std::string GetFileSsdeep(const std::string& path);
  // Hash of the first min(size, 2 MiB) bytes of `r` (zeros for bytes it does not deliver).
  static std::string GetStreamSsdeep(Reader& r, int64_t size);

  // Installs a decoder; a decoder it replaces is destroyed.
  void SetPhpDecoder(std::unique_ptr<Decoder> d);
  void SetAspDecoder(std::unique_ptr<Decoder> d);

  // Verdicts by content, shared by the scanners of one session: a file whose
  // size and MD5 equal those of one already scanned the same way takes its
  // verdict without being matched (none: every file is matched).
  std::shared_ptr<ContentVerdicts> contentVerdicts;
  // Ways of scanning that ContentVerdicts keeps apart.
  static constexpr int kContentPlain = 0;
  static constexpr int kContentPhpDecoded = 1;
  // Deep scans: a PHP file that shows no dynamic construct is not run by the
  // decoder (see engine/php_prefilter.h); its plain verdict is the one decoding
  // would give.
  bool prefilterPhp = false;

  int64_t MaxFileSize = 2097152;  // settable; no scan step reads it
  // No size cut-off of its own: the per-file decode time-out bounds the work,
  // and files over MaxScanSize are never read whole, so never decoded either.
  int64_t MaxDecodeSize = INT64_MAX;
  // Files larger than this are not matched whole: only their head and tail
  // are (see scanOversized). Set from the configuration.
  int64_t MaxScanSize = kDefaultMaxScanSize;
  static constexpr int64_t kDefaultMaxScanSize = 32ll << 20;
  std::string tmpDir;  // where archives are unpacked; "" for the system's
  std::unique_ptr<Decoder> phpDecoder;
  std::unique_ptr<Decoder> aspDecoder;
  std::vector<SsdeepRecord> ssdeepHashs;
  std::shared_ptr<const FuzzyIndex> ssdeepIndex;  // ssdeepHashs prepared by LoadSsdeepRules; shared by the workers
  int ssdeepMinThresHold = 90;
  // An archive whose entries declare, or inflate to, more bytes than this in
  // all is not unpacked further (64 GiB; lowered by tests).
  int64_t maxUnzipSize = 68719476736;

 private:
  // Opens `path` with OpenScannedPath and runs `scan` on it.
  Result<ScanResult> scanPath(const std::string& path, Result<ScanResult> (YaraScanner::*scan)(ScannedFile&));
  // The common end of ScanPHPFile and ScanASPFile (engine/lang_scan.cpp): the
  // verdict of the decoded text when it is black or suspicious, else that of
  // the plain file; MD5 and size of the file. `plain` is the plain file's
  // verdict when it was already matched; `content`, the file's bytes and MD5
  // when the caller read them whole (then the file is not read again).
  struct PlainContent {
    const std::string* bytes;
    std::string_view md5;
  };
  Result<ScanResult> scanDecoded(ScannedFile& f, const std::optional<std::string>& decoded, const Decoder& decoder,
                                 std::optional<Result<ScanResult>> plain = std::nullopt,
                                 const PlainContent& content = PlainContent{nullptr, {}});
  // A file over MaxScanSize: its head and tail are matched, nothing else is read.
  void scanOversized(ScannedFile& f, ScanResult& res);
  // The segments of a file's head and tail (given the file's size and the
  // longest segment) that are matched on their own: see PhpEdgeBlocks and
  // ServerPageEdgeSegments.
  using EdgeFinder =
      std::function<std::vector<std::string_view>(std::string_view head, std::string_view tail, size_t size, size_t max)>;
  // A PHP file or server page larger than a small script whose own text is
  // not black: the segments `find` gives (its first and last code blocks) are
  // matched on their own, and a black or suspicious verdict of one that is
  // stronger than `res` is taken (the file's MD5, size and path stay).
  // `whole` holds the file's bytes when the caller read them whole (otherwise
  // it is empty and the head and tail are read).
  void matchEdgeBlocks(ScannedFile& f, std::string_view whole, ScanResult& res, const EdgeFinder& find);
  // ScanOpened, leaving in `whole` the file's bytes when they were read whole
  // into buf_ (valid until the next scan or releaseLargeBuffer()).
  Result<ScanResult> scanOpened(ScannedFile& f, std::string_view& whole);
  // Gives back a buffer grown past kKeptBuffer by a large file.
  void releaseLargeBuffer();
  // A JSP, ASP.NET or classic ASP page matched whole, then its edge segments.
  Result<ScanResult> scanServerPage(ScannedFile& f, PageCode code);
  // Matches `data` with the rules and applies the first hit to `res`.
  void matchBuffer(std::string_view data, const std::string& path, ScanResult& res);
  bool sameContent(const ScannedFile& f, ScanResult& res);

  // Files up to this size are read whole into buf_ by ScanOpened.
  static constexpr size_t kBufferedScanMax = 16u << 20;
  // A larger buffer is released after the scan.
  static constexpr size_t kKeptBuffer = 4u << 20;
  std::string buf_;

  // The installed decoder, or the one borrowed from the scanner a worker was made from.
  Decoder* phpDec() const { return phpDecoder ? phpDecoder.get() : phpBorrowed_; }
  Decoder* aspDec() const { return aspDecoder ? aspDecoder.get() : aspBorrowed_; }
  Decoder* phpBorrowed_ = nullptr;
  Decoder* aspBorrowed_ = nullptr;

  std::shared_ptr<YaraRules> engine;
  std::unique_ptr<RuleScanner> scanner_;
};

// What the rest of the program holds: the rule version and new scan sessions.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // A new session over this scanner. `opt` must outlive the session. Never
  // fails: a collaborator that is missing or fails is replaced by a fallback.
  virtual Result<std::unique_ptr<ScanSession>> NewScan(ScanOption& opt, const SessionCollaborators& collab) = 0;
  Result<std::unique_ptr<ScanSession>> NewScan(ScanOption& opt) { return NewScan(opt, SessionCollaborators{}); }
  virtual Result<std::string> RuleVersion() = 0;
};

class NScanner : public Scanner {
 public:
  explicit NScanner(std::shared_ptr<YaraScanner> y) : yars_(std::move(y)) {}
  using Scanner::NewScan;
  Result<std::unique_ptr<ScanSession>> NewScan(ScanOption& opt, const SessionCollaborators& collab) override;
  Result<std::string> RuleVersion() override { return yars_->RuleVersion(); }
  YaraScanner& Yara() { return *yars_; }
  std::shared_ptr<YaraScanner> SharedYara() { return yars_; }

 private:
  std::shared_ptr<YaraScanner> yars_;
};

// Loads the rules from `rules`; on failure prints "[*]yara.ReadRules error= <err>"
// to standard output (the one console line of the engine: the program's
// contract for a damaged rule container) and returns the error. Needs "rule_version" in the rules.
Result<std::unique_ptr<YaraScanner>> NewYaraScanner(Reader& rules);
// NewYaraScanner plus the fuzzy-hash table (its load error is ignored).
Result<std::unique_ptr<NScanner>> NewScanner(Reader& rules, Reader* ssdeep);

}  // namespace qz
