#include "engine/yara_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yara.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/crypto.h"
#include "common/file.h"
#include "common/log.h"
#include "engine/decide.h"

namespace qz {

namespace {

// Reads exactly size*count bytes for the rule loader, which counts whole items.
size_t streamRead(void* ptr, size_t size, size_t count, void* user) {
  if (size == 0 || count == 0) return 0;
  return ReadUpTo(*static_cast<Reader*>(user), static_cast<char*>(ptr), size * count) / size;
}

struct CallbackState {
  RuleHit* hit;
};

std::string metaText(const YR_META* m) {
  switch (m->type) {
    case META_TYPE_STRING:
      return m->string ? m->string : "";
    case META_TYPE_INTEGER:
      return std::to_string(m->integer);
    case META_TYPE_BOOLEAN:
      return m->integer ? "true" : "false";
  }
  return "";
}

// The "handle" of a rule: 1 for a black verdict, anything else suspicious.
int64_t ruleHandle(const YR_RULE* rule) {
  const YR_META* meta;
  yr_rule_metas_foreach(rule, meta) {
    if (meta->identifier && std::strcmp(meta->identifier, "handle") == 0) {
      return meta->type == META_TYPE_INTEGER ? meta->integer : 0;
    }
  }
  return 0;
}

// Collects the deciding rule: the library reports matching rules in the order
// of the compiled set. The first black rule wins and ends the reports; without
// one, the first suspicious rule stands. A black rule that comes later in the
// set (rules of one language over decoded output sit in their own source)
// must not lose to a suspicious one that merely sorts earlier.
int scanCallback(YR_SCAN_CONTEXT* ctx, int message, void* data, void* user) {
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  auto* st = static_cast<CallbackState*>(user);
  auto* rule = static_cast<YR_RULE*>(data);
  RuleHit& hit = *st->hit;
  const bool black = ruleHandle(rule) == 1;
  if (hit.matched && !black) return CALLBACK_CONTINUE;
  hit.matched = true;
  hit.meta = MetaResult{};
  MetaResult& m = hit.meta;
  m.Rule = rule->identifier ? rule->identifier : "";
  const YR_META* meta;
  yr_rule_metas_foreach(rule, meta) {
    const std::string key = meta->identifier ? meta->identifier : "";
    if (key == "description") {
      m.Description = metaText(meta);
    } else if (key == "author") {
      m.Author = metaText(meta);
    } else if (key == "date") {
      m.Date = metaText(meta);
    } else if (key == "parttern") {
      m.Pattern = metaText(meta);
    } else if (key == "lang") {
      m.Lang = metaText(meta);
    } else if (key == "tag") {
      m.Tag = metaText(meta);
    } else if (key == "handle") {
      m.Handle = meta->type == META_TYPE_INTEGER ? meta->integer : 0;
    } else if (key == "decode") {
      m.Decode = meta->type == META_TYPE_INTEGER ? meta->integer : 0;
    }
  }
  const YR_STRING* s;
  yr_rule_strings_foreach(rule, s) {
    // The library packs match records behind their data without aligning
    // them, so each record is copied out before its fields are read.
    for (const YR_MATCH* p = ctx->matches[s->idx].head; p != nullptr;) {
      YR_MATCH mt;
      std::memcpy(&mt, p, sizeof mt);
      p = mt.next;
      if (mt.is_private) continue;
      YrMatch ym;
      ym.Name = s->identifier ? s->identifier : "";
      ym.Offset = static_cast<uint64_t>(mt.base + mt.offset);
      ym.Data.assign(reinterpret_cast<const char*>(mt.data), static_cast<size_t>(mt.data_length));
      m.Matched.push_back(std::move(ym));
    }
  }
  m.Matched.SortByOffset();
  return black ? CALLBACK_ABORT : CALLBACK_CONTINUE;
}

}  // namespace

// The verdict of a file before anything matched: white, with its path.
ScanResult WhiteResult(const std::string& path) {
  ScanResult res;
  res.Type = RTYPE_WHITE;
  res.FileName = path;
  return res;
}


void EnsureYaraInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { yr_initialize(); });
}

std::string YaraErrorText(int code) {
  switch (code) {
    case ERROR_INSUFFICIENT_MEMORY:
      return "insufficient memory";
    case ERROR_COULD_NOT_OPEN_FILE:
      return "could not open file";
    case ERROR_COULD_NOT_MAP_FILE:
      return "could not map file";
    case ERROR_INVALID_FILE:
      return "invalid file";
    case ERROR_CORRUPT_FILE:
      return "corrupt file";
    case ERROR_UNSUPPORTED_FILE_VERSION:
      return "unsupported file version";
    case ERROR_SCAN_TIMEOUT:
      return "scan timed out";
    case ERROR_CALLBACK_ERROR:
      return "callback error";
    case ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case ERROR_TOO_MANY_MATCHES:
      return "too many matches";
    case ERROR_INTERNAL_FATAL_ERROR:
      return "internal fatal error";
    case ERROR_COULD_NOT_READ_FILE:
      return "could not read file";
    case ERROR_EXEC_STACK_OVERFLOW:
      return "stack overflow while evaluating condition";
    case ERROR_TOO_MANY_RE_FIBERS:
      return "too many fibers";
    case ERROR_BLOCK_NOT_READY:
      return "block not ready";
  }
  return "internal error: " + std::to_string(code);
}

// ---- YaraRules ----

Result<std::shared_ptr<YaraRules>> YaraRules::Load(Reader& r) {
  EnsureYaraInitialized();
  YR_STREAM stream{};
  stream.user_data = &r;
  stream.read = streamRead;
  YR_RULES* rules = nullptr;
  int rc = yr_rules_load_stream(&stream, &rules);
  if (rc != ERROR_SUCCESS) return Error::New(YaraErrorText(rc));
  return std::shared_ptr<YaraRules>(new YaraRules(rules));
}

YaraRules::~YaraRules() {
  if (rules_) yr_rules_destroy(rules_);
}

Result<std::string> RuleVersionOf(const YR_EXTERNAL_VARIABLE* table) {
  for (const YR_EXTERNAL_VARIABLE* v = table; v && v->type != EXTERNAL_VARIABLE_TYPE_NULL; ++v) {
    if (!v->identifier || std::strcmp(v->identifier, "rule_version") != 0) continue;
    switch (v->type) {
      case EXTERNAL_VARIABLE_TYPE_INTEGER:
        return std::to_string(v->value.i);
      case EXTERNAL_VARIABLE_TYPE_BOOLEAN:
        return std::string(v->value.i ? "1" : "0");
      case EXTERNAL_VARIABLE_TYPE_FLOAT: {
        // Shortest text that reads back as the same double, never with an exponent.
        char buf[400];
        auto res = std::to_chars(buf, buf + sizeof buf, v->value.f, std::chars_format::fixed);
        return std::string(buf, res.ptr);
      }
      case EXTERNAL_VARIABLE_TYPE_STRING:
      case EXTERNAL_VARIABLE_TYPE_MALLOC_STRING:
        return std::string(v->value.s ? v->value.s : "");
    }
    Error e = Error::New("FOUND UNSUPPORT DATA TYPE");
    StdLog(e.Text());
    return e;
  }
  Error e = Error::New("NOT FOUND");
  StdLog(e.Text());
  return e;
}

// ---- RuleScanner ----

namespace {
constexpr int kFlags = SCAN_FLAGS_FAST_MODE | SCAN_FLAGS_REPORT_RULES_MATCHING;
}  // namespace

Result<std::unique_ptr<RuleScanner>> RuleScanner::New(std::shared_ptr<YaraRules> rules) {
  YR_SCANNER* s = nullptr;
  int rc = yr_scanner_create(rules->get(), &s);
  if (rc != ERROR_SUCCESS) return Error::New(YaraErrorText(rc));
  yr_scanner_set_flags(s, kFlags);
  yr_scanner_set_timeout(s, 0);
  return std::unique_ptr<RuleScanner>(new RuleScanner(std::move(rules), s));
}

RuleScanner::~RuleScanner() {
  if (scanner_) yr_scanner_destroy(scanner_);
}

Result<RuleHit> RuleScanner::ScanFd(int fd) {
  RuleHit hit;
  CallbackState st{&hit};
  yr_scanner_set_callback(scanner_, scanCallback, &st);
  yr_scanner_set_flags(scanner_, kFlags);
  int rc = yr_scanner_scan_fd(scanner_, fd);
  if (rc != ERROR_SUCCESS) return {RuleHit{}, Error::New(YaraErrorText(rc))};
  return hit;
}

Result<RuleHit> RuleScanner::ScanMem(const void* data, size_t size) {
  RuleHit hit;
  CallbackState st{&hit};
  yr_scanner_set_callback(scanner_, scanCallback, &st);
  // A buffer of our own cannot fault the way a mapped file can, so the
  // library's signal guard (two signal-handler changes per scan) is not needed.
  yr_scanner_set_flags(scanner_, kFlags | SCAN_FLAGS_NO_TRYCATCH);
  int rc = yr_scanner_scan_mem(scanner_, static_cast<const uint8_t*>(data), size);
  if (rc != ERROR_SUCCESS) return {RuleHit{}, Error::New(YaraErrorText(rc))};
  return hit;
}

// ---- YaraScanner ----

YaraScanner::YaraScanner(std::shared_ptr<YaraRules> rules, std::unique_ptr<RuleScanner> scanner)
    : engine(std::move(rules)), scanner_(std::move(scanner)) {}

YaraScanner::~YaraScanner() { Destroy(); }

void YaraScanner::Destroy() {
  scanner_.reset();
  engine.reset();
  if (phpDecoder) phpDecoder->Destroy();
  if (aspDecoder) aspDecoder->Destroy();
  phpDecoder.reset();
  aspDecoder.reset();
}

Result<std::unique_ptr<YaraScanner>> YaraScanner::NewWorker() const {
  if (!engine) return Error::New("rules destroyed");
  Result<std::unique_ptr<RuleScanner>> rs = RuleScanner::New(engine);
  if (!rs.ok()) return rs.err;
  auto w = std::make_unique<YaraScanner>(engine, std::move(rs.value));
  w->MaxFileSize = MaxFileSize;
  w->MaxDecodeSize = MaxDecodeSize;
  w->MaxScanSize = MaxScanSize;
  w->tmpDir = tmpDir;
  w->ssdeepHashs = ssdeepHashs;
  w->ssdeepIndex = ssdeepIndex;
  w->ssdeepMinThresHold = ssdeepMinThresHold;
  w->maxUnzipSize = maxUnzipSize;
  w->phpBorrowed_ = phpDec();
  w->aspBorrowed_ = aspDec();
  w->matchWhileDecoding = true;
  w->contentVerdicts = contentVerdicts;
  w->prefilterPhp = prefilterPhp;
  return w;
}

void YaraScanner::SetPhpDecoder(std::unique_ptr<Decoder> d) {
  if (phpDecoder) phpDecoder->Destroy();
  phpDecoder = std::move(d);
}

void YaraScanner::SetAspDecoder(std::unique_ptr<Decoder> d) {
  if (aspDecoder) aspDecoder->Destroy();
  aspDecoder = std::move(d);
}

Result<std::string> YaraScanner::RuleVersion() const {
  if (!engine) return Error::New("rules destroyed");
  return RuleVersionOf(engine->get()->ext_vars_table);
}

std::string YaraScanner::GetMemMD5(std::string_view data) { return Md5Hex(data); }

FileMD5 YaraScanner::GetFdMD5(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return {};
  Md5Stream md5;
  int64_t total = 0;
  Error e = ReadStream(fd, [&](std::string_view piece) {
    md5.Update(piece.data(), piece.size());
    total += static_cast<int64_t>(piece.size());
    return true;
  });
  if (e) return {};
  return {md5.HexDigest(), total, true};
}

FileMD5 YaraScanner::GetFileMD5(const std::string& path) const {
  ScannedFile f;
  if (OpenScannedPath(path, f)) return {};
  return GetFdMD5(f.fd.Get());
}

void YaraScanner::matchBuffer(std::string_view data, const std::string& path, ScanResult& res) {
  if (!scanner_) {
    StdLog("[yscan] scan file descriptor", path, "rules destroyed");
  } else if (Result<RuleHit> hit = scanner_->ScanMem(data.data(), data.size()); !hit.ok()) {
    StdLog("[yscan] scan file descriptor", path, hit.err.Text());
  } else if (hit.value.matched) {
    ApplyRuleHit(std::move(hit.value.meta), res);
  }
}

Result<ScanResult> YaraScanner::ScanFile(const std::string& path) {
  ScannedFile f;
  if (Error e = OpenScannedPath(path, f)) {
    StdLog("[yscan] open file", path, e.Text());
    return {WhiteResult(path), e};
  }
  return ScanOpened(f);
}

Result<ScanResult> YaraScanner::ScanOpened(ScannedFile& f) {
  std::string_view whole;
  Result<ScanResult> r = scanOpened(f, whole);
  releaseLargeBuffer();
  return r;
}

void YaraScanner::releaseLargeBuffer() {
  if (buf_.capacity() > kKeptBuffer) std::string().swap(buf_);  // do not hold on to a large buffer
}

Result<ScanResult> YaraScanner::scanOpened(ScannedFile& f, std::string_view& whole) {
  whole = {};
  const int fd = f.fd.Get();
  if (f.Size() > MaxScanSize) {
    ScanResult res = WhiteResult(f.path);
    scanOversized(f, res);
    return res;
  }
  // Files up to kBufferedScanMax are read once into a reused buffer that serves
  // the MD5, the rules and the fuzzy hash alike; this avoids mapping and
  // unmapping every file. Larger ones (up to MaxScanSize) are hashed by
  // streaming and matched through the descriptor. Both ways give the same verdict.
  if (::lseek(fd, 0, SEEK_SET) == 0 && ReadWhole(fd, kBufferedScanMax, buf_)) {
    whole = buf_;
    return ScanContent(f, buf_, {});
  }
  ScanResult res = WhiteResult(f.path);
  FileMD5 h = GetFdMD5(fd);
  res.MD5 = h.md5;
  res.Size = h.size;
  if (sameContent(f, res)) return res;
  ::lseek(fd, 0, SEEK_SET);
  if (!scanner_) {
    StdLog("[yscan] scan file descriptor", f.path, "rules destroyed");
  } else if (Result<RuleHit> hit = scanner_->ScanFd(fd); !hit.ok()) {
    StdLog("[yscan] scan file descriptor", f.path, hit.err.Text());
  } else if (hit.value.matched) {
    ApplyRuleHit(std::move(hit.value.meta), res);
  }
  const int64_t m = std::min(res.Size, kFuzzyMaxInput);
  std::string prefix;
  if (m >= static_cast<int64_t>(kFuzzyMinInput) && !ReadAt(fd, 0, static_cast<size_t>(m), prefix)) {
    prefix.resize(static_cast<size_t>(m), '\0');  // bytes the file no longer has count as zeros
    ApplyFuzzyHash(prefix, ssdeepHashs, ssdeepMinThresHold, res, ssdeepIndex.get());
  }
  if (contentVerdicts) contentVerdicts->Add(kContentPlain, res);
  return res;
}

ScanResult YaraScanner::ScanContent(const ScannedFile& f, std::string_view content, std::string_view md5) {
  ScanResult res = WhiteResult(f.path);
  res.MD5 = md5.empty() ? Md5Hex(content) : std::string(md5);
  res.Size = static_cast<int64_t>(content.size());
  if (sameContent(f, res)) return res;
  matchBuffer(content, f.path, res);
  ApplyFuzzyHash(content.substr(0, static_cast<size_t>(std::min(res.Size, kFuzzyMaxInput))), ssdeepHashs,
                 ssdeepMinThresHold, res, ssdeepIndex.get());
  if (contentVerdicts) contentVerdicts->Add(kContentPlain, res);
  return res;
}

// A file with the content of one already matched in this scan takes its
// verdict (res holds its size and MD5).
bool YaraScanner::sameContent(const ScannedFile& f, ScanResult& res) {
  std::optional<ScanResult> same =
      contentVerdicts ? contentVerdicts->Find(kContentPlain, res.Size, res.MD5, f.path) : std::nullopt;
  if (same) res = std::move(*same);
  return same.has_value();
}

// A file over the size limit (a huge log or dump named .php, or a webshell
// padded to escape scanners that give up on big files) is neither hashed nor
// matched whole: that would cost time and memory in proportion to its size.
// Its head (the first 2 MiB, which the fuzzy hash also covers) and its tail
// (the last 1 MiB) are still matched, because code planted in such a file
// sits at its start or is appended at its end, and padding a webshell past
// the limit must not be enough to hide it. Nothing else is read, so memory
// stays bounded whatever the size. The MD5 is left empty: it would need the
// whole file, and no list verdict can be looked up without it.
void YaraScanner::scanOversized(ScannedFile& f, ScanResult& res) {
  constexpr int64_t kHead = kFuzzyMaxInput, kTail = 1 << 20;
  const int fd = f.fd.Get();
  res.Size = f.Size();
  std::string part;
  if (!ReadAt(fd, 0, static_cast<size_t>(kHead), part)) {
    matchBuffer(part, f.path, res);
    ApplyFuzzyHash(part, ssdeepHashs, ssdeepMinThresHold, res, ssdeepIndex.get());
  }
  if (res.Type != RTYPE_WHITE) return;
  const int64_t tailAt = std::max(kHead, res.Size - kTail);
  if (tailAt < res.Size && !ReadAt(fd, tailAt, static_cast<size_t>(res.Size - tailAt), part)) {
    matchBuffer(part, f.path, res);
    for (YrMatch& m : res.Matched) m.Offset += static_cast<uint64_t>(tailAt);  // offsets in the file
  }
  StdLog("[yscan]", f.path, "larger than the scan limit of", MaxScanSize, "bytes: only its head and tail were matched");
}

Result<ScanResult> YaraScanner::ScanMemory(std::string_view data, bool withMD5) {
  ScanResult res;
  res.Type = RTYPE_WHITE;
  if (withMD5) res.MD5 = GetMemMD5(data);
  if (!scanner_) {
    StdLog("rules destroyed");
    return res;
  }
  Result<RuleHit> hit = scanner_->ScanMem(data.data(), data.size());
  if (!hit.ok()) {
    StdLog(hit.err.Text());
    return res;
  }
  if (hit.value.matched) ApplyRuleHit(std::move(hit.value.meta), res);
  return res;
}

// ---- creation ----

Result<std::unique_ptr<YaraScanner>> NewYaraScanner(Reader& rules) {
  Result<std::shared_ptr<YaraRules>> loaded = YaraRules::Load(rules);
  if (!loaded.ok()) {
    std::printf("[*]yara.ReadRules error= %s\n", loaded.err.Text().c_str());
    std::fflush(stdout);
    return loaded.err;
  }
  Result<std::string> ver = RuleVersionOf(loaded.value->get()->ext_vars_table);
  if (!ver.ok()) return ver.err;
  Result<std::unique_ptr<RuleScanner>> rs = RuleScanner::New(loaded.value);
  if (!rs.ok()) return rs.err;
  return std::make_unique<YaraScanner>(std::move(loaded.value), std::move(rs.value));
}

Result<std::unique_ptr<NScanner>> NewScanner(Reader& rules, Reader* ssdeep) {
  Result<std::unique_ptr<YaraScanner>> y = NewYaraScanner(rules);
  if (!y.ok()) return y.err;
  if (ssdeep) (void)y.value->LoadSsdeepRules(*ssdeep);  // a bad table leaves the scanner without fuzzy rules
  return std::make_unique<NScanner>(std::shared_ptr<YaraScanner>(std::move(y.value)));
}

}  // namespace qz

// ---- fuzzy-hash rules ----

namespace qz {

Error YaraScanner::LoadSsdeepRules(Reader& r) {
  Result<std::vector<SsdeepRecord>> rules = ParseSsdeepRules(r);
  if (!rules.ok()) return rules.err;
  ssdeepHashs = std::move(rules.value);
  ssdeepIndex = std::make_shared<const FuzzyIndex>(ssdeepHashs);
  return Error();
}

std::string YaraScanner::GetMemSsdeep(std::string_view data) { return FuzzyHash(data); }

std::string YaraScanner::GetFileSsdeep(const std::string& path) {
  ScannedFile f;
  if (OpenScannedPath(path, f)) return "";
  std::string data;
  if (ReadStream(f.fd.Get(), [&](std::string_view piece) {
        data.append(piece);
        return true;
      }))
    return "";
  return FuzzyHash(data);
}

std::string YaraScanner::GetStreamSsdeep(Reader& r, int64_t size) {
  const int64_t m = std::min(size, kFuzzyMaxInput);
  if (m < static_cast<int64_t>(kFuzzyMinInput)) return "";
  std::string buf(static_cast<size_t>(m), '\0');
  (void)ReadUpTo(r, buf.data(), buf.size());
  return FuzzyHash(buf);
}

}  // namespace qz
