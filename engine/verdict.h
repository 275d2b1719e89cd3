// The verdict model: one ScanResult per scanned file, the per-scan summary
// ScanRpt, the two classifying enumerations and their printed names, and the
// plug-in interfaces Decoder and Judger through which decoders and judging
// stages attach to the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/io.h"
#include "common/queue.h"

namespace qz {

// What a file is. Values are stored in the result database; never renumber.
using RTYPE = int32_t;
inline constexpr RTYPE RTYPE_UKNOWN = 0;
inline constexpr RTYPE RTYPE_BLACK = 1;
inline constexpr RTYPE RTYPE_WHITE = 2;
inline constexpr RTYPE RTYPE_SUSP = 3;
inline constexpr RTYPE RTYPE_GRAY = 4;
inline constexpr RTYPE RTYPE_NOTEXIST = 5;
std::string RtypeString(RTYPE t);

// Which stage settled a verdict. Values are stored; the gaps are deliberate.
using JTYPE = int32_t;
inline constexpr JTYPE JTYPE_YARA = 0;
inline constexpr JTYPE JTYPE_LOCALMD5 = 10;
inline constexpr JTYPE JTYPE_CLOUDMD5 = 11;
inline constexpr JTYPE JTYPE_LOCALSSDEEP = 12;
inline constexpr JTYPE JTYPE_CLOUDSSDEEP = 13;
inline constexpr JTYPE JTYPE_CUSTOM = 50;
std::string JtypeString(JTYPE t);

using CLOUD_PROCESS_FLAGS = uint32_t;

// One occurrence of one string of the matched rule.
struct YrMatch {
  std::string Name;     // "$s1"; or the synthetic fuzzy-hash rule name
  uint64_t Offset = 0;  // byte offset in the scanned data
  std::string Data;     // matched bytes (base64 in JSON)
  int64_t LineNo = 0;   // never filled; always 0
};

// Occurrences ordered by ascending offset.
struct YR_MACHED : std::vector<YrMatch> {
  using std::vector<YrMatch>::vector;
  size_t Len() const { return size(); }
  bool Less(size_t i, size_t j) const { return (*this)[i].Offset < (*this)[j].Offset; }
  void Swap(size_t i, size_t j) { std::swap((*this)[i], (*this)[j]); }
  // Sorts by ascending offset (not stable).
  void SortByOffset();
};

// The part of a verdict copied from the matched rule.
struct MetaResult {
  int64_t Scan = 0;
  int64_t Handle = 0;
  std::string Lang;
  int64_t Option = 0;
  std::string Author;
  std::string Version;
  int64_t Decode = 0;
  std::string Date;
  std::string Description;
  int64_t SuggestOp = 0;
  std::string Pattern;  // rule meta "parttern"
  std::string Tag;
  std::string Rule;
  YR_MACHED Matched;
};

// The verdict of one file.
struct ScanResult : MetaResult {
  uint64_t ID = 0;
  std::string MD5;
  int64_t Size = 0;
  std::string FileName;
  std::string SubName;
  RTYPE Type = RTYPE_UKNOWN;
  RTYPE CloudType = RTYPE_UKNOWN;
  JTYPE Judge = JTYPE_YARA;
  std::string Decoder;
  std::string Ssdeep;
  // Facts of the judged file for result.jsonl; neither is stored in the result
  // database nor part of ToJSON. Empty/unset when unknown.
  std::string SHA256;
  std::optional<std::chrono::system_clock::time_point> MTime;

  // "<file> <black|white|suspicious|> <description>\n"
  std::string ToString() const;
  // JSON object with the fourteen rule keys first, then "id" … "ssdeep".
  std::string ToJSON() const;
};

// A point in time; `set` false prints as 0001-01-01T00:00:00Z.
struct TimePoint {
  bool set = false;
  std::chrono::system_clock::time_point tp{};
  static TimePoint Now() { return {true, std::chrono::system_clock::now()}; }
};
// RFC 3339 with the local zone offset and only the fractional digits needed.
std::string FormatRFC3339(const TimePoint& t);

// Per-scan summary counters.
struct ScanRpt {
  int64_t BlackCount = 0;
  int64_t WhiteCount = 0;
  int64_t SuspCount = 0;
  bool CloudValid = false;
  int64_t JwCount = 0;
  int64_t JbCount = 0;
  int64_t MatchCount = 0;
  int64_t FileTotal = 0;
  TimePoint ScanStart;
  TimePoint ScanEnd;
  int64_t Seconds = 0;
  std::string RuleVersion;
  std::string AppVersion;
  std::map<std::string, int64_t> Matched;  // std::map: keys in byte order
  std::map<std::string, int64_t> BWMatched;
  // The scan was stopped by a signal before it had walked everything: the
  // counts and results cover only the files scanned until then.
  bool Interrupted = false;

  std::string ToJSON() const;
};

// JSON array of the matches ("null" for an empty list).
Result<std::string> MatchedStringToString(const std::vector<YrMatch>& matches);

// A decoding that may still be running. Wait gives its outcome (once); the
// writer it was started with must stay alive until then, which the destructor
// guarantees by waiting for an outcome nobody asked for.
class PendingDecode {
 public:
  explicit PendingDecode(Error done) : done_(std::move(done)) {}
  explicit PendingDecode(std::future<Error> f) : f_(std::move(f)) {}
  PendingDecode(PendingDecode&&) = default;
  PendingDecode& operator=(PendingDecode&&) = delete;
  ~PendingDecode() {
    if (f_.valid()) f_.wait();
  }
  Error Wait() { return f_.valid() ? f_.get() : done_; }

 private:
  Error done_;
  std::future<Error> f_;
};

// A source decoder: turns a file or stream into the text that is matched.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes the file at `path` (tools and tests; a scan hands over the bytes
  // it read, through BeginDecodeSource).
  virtual Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) = 0;
  // Starts decoding a file. A decoder that works in other processes returns
  // before the work is done, so that the caller can use the time; the default
  // decodes at once.
  virtual PendingDecode BeginDecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) {
    return PendingDecode(DecodeFromFile(ctx, path, w));
  }
  virtual Error DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) = 0;
  // Starts decoding the source text of a scanned file, which the scan read
  // through the file's safe descriptor. `name` is the file's absolute path,
  // for messages and the script's view of its own name; it is never opened.
  // The default decodes `source` as a stream, at once.
  virtual PendingDecode BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string source,
                                          Writer& w) {
    (void)name;
    StringReader r(std::move(source));
    return PendingDecode(DecodeFromStream(ctx, r, w));
  }
  virtual void Destroy() = 0;
  virtual std::string Name() const = 0;
};

using ResultPtr = std::unique_ptr<ScanResult>;
using ResultQueue = BoundedQueue<ResultPtr>;

// A judging stage: takes verdicts from Input, passes judged ones to Output.
class Judger {
 public:
  virtual ~Judger() = default;
  // Closes the input, waits until every queued verdict is judged and the output is closed.
  virtual void Close() = 0;
  virtual ResultQueue& Input() = 0;
  virtual ResultQueue& Output() = 0;
};

}  // namespace qz
