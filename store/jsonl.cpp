/*
 * Builds the JSON-lines report. Add sorts findings into two vectors by verdict. Write renders each
 * finding through FindingJSON, which reparses ScanResult::ToJSON and wraps its keys. Write then
 * appends the summary line and writes the whole text at once to a file it creates or truncates.
 */
#include "store/jsonl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/crypto.h"
#include "common/file.h"

namespace qz {
namespace {

const char* verdictWord(RTYPE t) { return t == RTYPE_BLACK ? "black" : t == RTYPE_SUSP ? "suspicious" : "other"; }

Error writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    // An interrupted write is retried, and a partial write only advances past the bytes written,
    // so the loop ends once all the text is out.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

}  // namespace


std::string FindingJSON(const ScanResult& r, int64_t id) {
  // The id is set on a copy so the caller's record keeps its own ID.
  ScanResult numbered = r;
  numbered.ID = static_cast<uint64_t>(id);
  ojson v = ojson::parse(numbered.ToJSON());
  ojson o;
  o["record"] = "finding";
  o["verdict"] = verdictWord(r.Type);
  // The ToJSON keys are copied after "record" and "verdict". The keys assigned below replace any
  // ToJSON key with the same name.
  for (auto& [k, val] : v.items()) o[k] = std::move(val);
  if (!IsValidUtf8(r.FileName)) o["filename_base64"] = Base64Encode(r.FileName);
  o["sha256"] = r.SHA256.empty() ? ojson(nullptr) : ojson(r.SHA256);
  o["mtime"] = r.MTime ? ojson(FormatRFC3339({true, *r.MTime})) : ojson(nullptr);
  o["decoded"] = !r.Decoder.empty();
  return JsonDump(o);
}

std::string SummaryJSON(const ScanRpt& rpt, int64_t findings) {
  ojson v = ojson::parse(rpt.ToJSON());
  ojson o;
  o["record"] = "summary";
  for (auto& [k, val] : v.items()) o[k] = std::move(val);
  o["findings"] = findings;
  return JsonDump(o);
}

void JsonlReport::Add(const ScanResult& r) {
  // Findings of any other type are dropped.
  if (r.Type == RTYPE_BLACK)
    black_.push_back(r);
  else if (r.Type == RTYPE_SUSP)
    susp_.push_back(r);
}

Error JsonlReport::Write(const std::string& path, bool withSuspicious, const ScanRpt& rpt) const {
  std::string text;
  int64_t id = 0;
  // Ids run on across both groups: 3 black and 2 suspicious findings get 1 to 3 and then 4 to 5,
  // and the summary then reports 5 findings.
  for (const auto& r : black_) text += FindingJSON(r, ++id) + "\n";
  if (withSuspicious)
    for (const auto& r : susp_) text += FindingJSON(r, ++id) + "\n";
  text += SummaryJSON(rpt, id) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return PathError("open", path, errno);
  Error e = writeAll(fd, path, text);
  // A close failure is reported only when writing succeeded, so the first error is the one
  // returned.
  if (::close(fd) != 0 && e.ok()) e = PathError("close", path, errno);
  return e;
}

}  // namespace qz
