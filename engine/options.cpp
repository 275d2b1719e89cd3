/*
 * Lower-cases UTF-8 text one code point at a time and uses it for the case-insensitive extension
 * filter of ScanOption and for the system-directory filter. LowerText decodes each sequence with
 * decodeRune, maps it through the range table with lowerRune and re-encodes it with encodeRune.
 * mustBuild lower-cases both extension lists and picks the skip mode. SkipByExit lower-cases the
 * queried extension the same way, so ".PHP" and ".php" meet in the sets.
 */
#include "engine/options.h"

#include <algorithm>
#include <cstdint>
#include <regex>

namespace qz {

namespace {

// Code points from first to last, taking every stride-th one counted from first, map to themselves
// plus delta.
struct LowerRange {
  uint32_t first, last;
  int stride;
  int delta;
};
#include "engine/unicode_lower_table.inc"

uint32_t lowerRune(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Finds the first range starting above c, so the range just before it is the only one that can
  // hold c.
  auto it = std::upper_bound(std::begin(kLowerRanges), std::end(kLowerRanges), c,
                             [](uint32_t v, const LowerRange& r) { return v < r.first; });
  if (it == std::begin(kLowerRanges)) return c;
  const LowerRange& r = *(it - 1);
  // For a range with first 0x100, last 0x12F, stride 2 and delta 1, 0x100 maps to 0x101, while
  // 0x101 is left unchanged.
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<uint32_t>(static_cast<int64_t>(c) + r.delta);
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when it is not valid.
size_t decodeRune(std::string_view s, size_t i, uint32_t& out) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  size_t n;
  uint32_t v, min;
  if (c < 0x80) {
    out = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, v = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, v = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, v = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as not valid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past 0x10FFFF and
  // surrogates.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  out = v;
  return n;
}

void encodeRune(uint32_t v, std::string& out) {
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}

// The two root filters, compiled once. "lost+found" is kept as written: the
// "+" repeats the "t", so "/lostfound/…" is a system tree too.
const std::regex& systemTrees() {
  static const std::regex re("^/(cgroup|dev|misc|net|proc|sbin|lost+found|lib|media|sys|selinux)/.*",
                             std::regex::ECMAScript | std::regex::optimize);
  return re;
}
const std::regex& sharedMemory() {
  static const std::regex re("^/dev/shm.*", std::regex::ECMAScript | std::regex::optimize);
  return re;
}
// Built at start-up so a first scan does not pay for it and no two tasks race to build them.
[[maybe_unused]] const bool kFiltersReady = (systemTrees(), sharedMemory(), true);

}  // namespace

std::string LowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t v;
    size_t n = decodeRune(s, i, v);
    if (n == 0) {  // not UTF-8: keep the byte
      // Only this one byte is copied; decoding restarts at the next byte.
      out += s[i++];
      continue;
    }
    encodeRune(lowerRune(v), out);
    i += n;
  }
  return out;
}

std::string FileExt(std::string_view path) {
  // Scans backwards and stops at '/', so "/a.b/c" gives "" and "/x/y.tar.gz" gives ".gz".
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

void ScanOption::mustBuild() {
  // Clearing first lets a second call drop the entries of the first.
  excludeMap.clear();
  includeMap.clear();
  for (auto& e : ExcludeExts) {
    e = LowerText(e);
    excludeMap.insert(e);
  }
  for (auto& e : IncludeExts) {
    e = LowerText(e);
    includeMap.insert(e);
  }
  // A non-empty include list wins, and the exclude list is then ignored.
  if (!IncludeExts.empty()) {
    skipExt = SkipMode::UnlessIncluded;
  } else if (!ExcludeExts.empty()) {
    skipExt = SkipMode::IfExcluded;
  } else {
    skipExt = SkipMode::None;
  }
}

bool ScanOption::SkipByExit(std::string_view ext) const {
  switch (skipExt) {
    case SkipMode::UnlessIncluded:
      return includeMap.find(LowerText(ext)) == includeMap.end();
    case SkipMode::IfExcluded:
      return excludeMap.find(LowerText(ext)) != excludeMap.end();
    case SkipMode::None:
      break;
  }
  return false;
}

bool SkipDirByName(const std::string& path) {
  // Checked first because "/dev/shm/x" would also match "/dev/" in systemTrees.
  if (std::regex_search(path, sharedMemory())) return false;
  return std::regex_search(path, systemTrees());
}

}  // namespace qz
