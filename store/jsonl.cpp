#include "store/jsonl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/crypto.h"
#include "common/file.h"

namespace qz {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when it is not one.
size_t utf8SeqLen(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  return n;
}

const char* verdictWord(RTYPE t) { return t == RTYPE_BLACK ? "black" : t == RTYPE_SUSP ? "suspicious" : "other"; }

Error writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    size_t n = utf8SeqLen(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string FindingJSON(const ScanResult& r, int64_t id) {
  ScanResult numbered = r;
  numbered.ID = static_cast<uint64_t>(id);
  ojson v = ojson::parse(numbered.ToJSON());
  ojson o;
  o["record"] = "finding";
  o["verdict"] = verdictWord(r.Type);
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
  if (r.Type == RTYPE_BLACK)
    black_.push_back(r);
  else if (r.Type == RTYPE_SUSP)
    susp_.push_back(r);
}

Error JsonlReport::Write(const std::string& path, bool withSuspicious, const ScanRpt& rpt) const {
  std::string text;
  int64_t id = 0;
  for (const auto& r : black_) text += FindingJSON(r, ++id) + "\n";
  if (withSuspicious)
    for (const auto& r : susp_) text += FindingJSON(r, ++id) + "\n";
  text += SummaryJSON(rpt, id) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return PathError("open", path, errno);
  Error e = writeAll(fd, path, text);
  if (::close(fd) != 0 && e.ok()) e = PathError("close", path, errno);
  return e;
}

}  // namespace qz
