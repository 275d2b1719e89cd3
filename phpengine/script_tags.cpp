#include "phpengine/script_tags.h"

#include <cctype>
#include <cstring>

namespace qz::phpengine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Case-insensitive match of the lower-case word w at s[i].
bool MatchWord(const std::string& s, size_t i, const char* w) {
  size_t n = std::strlen(w);
  if (i + n > s.size()) return false;
  for (size_t k = 0; k < n; k++) {
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
  }
  return true;
}

size_t SkipSpace(const std::string& s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) i++;
  return i;
}

// Length of an opening tag <script language="php"> at s[i], or 0.
size_t OpenTagAt(const std::string& s, size_t i) {
  if (!MatchWord(s, i, "<script")) return 0;
  size_t j = i + 7;
  size_t k = SkipSpace(s, j);
  if (k == j || !MatchWord(s, k, "language")) return 0;
  k = SkipSpace(s, k + 8);
  if (k >= s.size() || s[k] != '=') return 0;
  k = SkipSpace(s, k + 1);
  char quote = 0;
  if (k < s.size() && (s[k] == '"' || s[k] == '\'')) quote = s[k++];
  if (!MatchWord(s, k, "php")) return 0;
  k += 3;
  if (quote) {
    if (k >= s.size() || s[k] != quote) return 0;
    k++;
  }
  k = SkipSpace(s, k);
  if (k >= s.size() || s[k] != '>') return 0;
  return k + 1 - i;
}

// Length of a closing tag </script> at s[i], or 0.
size_t CloseTagAt(const std::string& s, size_t i) {
  if (!MatchWord(s, i, "</script")) return 0;
  size_t k = SkipSpace(s, i + 8);
  if (k >= s.size() || s[k] != '>') return 0;
  return k + 1 - i;
}

}  // namespace

bool RewriteScriptTags(const std::string& in, std::string* out) {
  std::string result;
  bool changed = false;
  size_t i = 0, copied = 0;
  while ((i = in.find('<', i)) != std::string::npos) {
    size_t open = OpenTagAt(in, i);
    if (!open) {
      i++;
      continue;
    }
    changed = true;
    result.append(in, copied, i - copied);
    result += "<?php ";
    i += open;
    copied = i;
    // The block ends at the next closing tag (or at the end of the text).
    size_t j = i;
    size_t close = 0;
    while ((j = in.find('<', j)) != std::string::npos && !(close = CloseTagAt(in, j))) j++;
    if (j == std::string::npos) break;
    result.append(in, copied, j - copied);
    result += "?>";
    i = copied = j + close;
  }
  if (!changed) return false;
  result.append(in, copied, std::string::npos);
  *out = std::move(result);
  return true;
}

}  // namespace qz::phpengine
