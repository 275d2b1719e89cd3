// result.jsonl: the findings of one scan as JSON lines, for log pipelines and
// monitoring checks that read a report line by line.
//
// Every line is one JSON object. A finding line holds the verdict record in its
// JSON form (ScanResult::ToJSON: "rule", "description", "lang", "md5", "size",
// "filename", "yr_matched" with offsets and base64 data, "decoder", ...) after
// two leading keys, "record": "finding" and "verdict": "black"|"suspicious",
// and followed by "sha256", "mtime" (from the verdict record, which the scan
// fills while the file is open; null when unknown) and "decoded". Its "id" is the row number
// the same finding has in result.csv. The last line is the summary:
// "record": "summary", the summary counters in their JSON form (ScanRpt::ToJSON)
// and "findings", the number of finding lines above it.
//
// Texts are UTF-8. A file name that is not valid UTF-8 is written with each
// invalid byte replaced by U+FFFD in "filename", and the exact bytes are in
// "filename_base64" (standard base64), which appears only then.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json_util.h"
#include "common/log.h"  // IsValidUtf8
#include "engine/verdict.h"

namespace qz {

// One finding line (without its line feed); `id` is its row in result.csv.
std::string FindingJSON(const ScanResult& r, int64_t id);
// The summary line (without its line feed).
std::string SummaryJSON(const ScanRpt& rpt, int64_t findings);

// The findings of one scan, kept in the order they were stored, then written
// with the same selection as result.csv: black findings first, then the
// suspicious ones when the report includes them. Add is called by one task at
// a time.
class JsonlReport {
 public:
  void Add(const ScanResult& r);
  // Writes the file at `path` (created or truncated) with its summary line.
  Error Write(const std::string& path, bool withSuspicious, const ScanRpt& rpt) const;

 private:
  std::vector<ScanResult> black_;
  std::vector<ScanResult> susp_;
};

}  // namespace qz
