#include "engine/page_edges.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/options.h"

namespace qz {
namespace {

constexpr size_t npos = std::string_view::npos;

// At most this many block openers of a tail are tried as a segment's start:
// a page of nothing but openers must not cost more than a few passes.
constexpr int kMaxTailStarts = 64;

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
  return true;
}

size_t findNoCase(std::string_view s, std::string_view word, size_t from) {
  for (size_t i = s.find('<', from); i != npos; i = s.find('<', i + 1))
    if (startsWithNoCase(s, i, word)) return i;
  return npos;
}

// One code block of a page: [at, end) in all, its code in [code, codeEnd).
struct Block {
  size_t at = npos;
  size_t code = 0;
  size_t codeEnd = 0;
  size_t end = npos;  // npos: it does not close within the text
  bool comment = false;
  bool directive = false;  // <%@ .. %>: settings of the page, no code
};

// The block whose opener is at `i`, if one is.
std::optional<Block> blockAt(std::string_view s, size_t i) {
  Block b;
  b.at = i;
  if (s.compare(i, 2, "<%") == 0) {
    if (s.compare(i, 4, "<%--") == 0) {
      b.comment = true;
      b.code = i + 4;
      const size_t close = s.find("--%>", b.code);
      if (close != npos) b.codeEnd = close, b.end = close + 4;
      return b;
    }
    // The page parser ends the block at the first %>, in a string literal too.
    b.code = i + 2;
    b.directive = s.compare(i, 3, "<%@") == 0;
    const size_t close = s.find("%>", b.code);
    if (close != npos) b.codeEnd = close, b.end = close + 2;
    return b;
  }
  std::string_view closer;
  if (startsWithNoCase(s, i, "<jsp:scriptlet>")) {
    closer = "</jsp:scriptlet>";
  } else if (startsWithNoCase(s, i, "<jsp:declaration>")) {
    closer = "</jsp:declaration>";
  } else if (startsWithNoCase(s, i, "<jsp:expression>")) {
    closer = "</jsp:expression>";
  } else if (startsWithNoCase(s, i, "<script") && i + 7 < s.size() &&
             (std::isspace(static_cast<unsigned char>(s[i + 7])) != 0)) {
    // Only a script the server runs: its tag says runat="server".
    const size_t gt = s.find('>', i);
    if (gt == npos || gt - i > 512) return std::nullopt;
    const std::string tag = LowerText(s.substr(i, gt - i));
    const size_t runat = tag.find("runat");
    if (runat == std::string::npos || tag.find("server", runat) == std::string::npos) return std::nullopt;
    b.code = gt + 1;
    const size_t close = findNoCase(s, "</script", b.code);
    if (close != npos) {
      const size_t gt2 = s.find('>', close);
      if (gt2 != npos) b.codeEnd = close, b.end = gt2 + 1;
    }
    return b;
  } else {
    return std::nullopt;
  }
  b.code = i + closer.size() - 1;
  const size_t close = findNoCase(s, closer, b.code);
  if (close != npos) b.codeEnd = close, b.end = close + closer.size();
  return b;
}

// The next block opener at or after `from`.
std::optional<Block> nextBlock(std::string_view s, size_t from) {
  for (size_t i = s.find('<', from); i != npos; i = s.find('<', i + 1))
    if (std::optional<Block> b = blockAt(s, i)) return b;
  return std::nullopt;
}

// Adds the braces that `code` opens and closes to `depth`, skipping string
// and character literals and comments; false when the depth falls below zero
// (the code closes what an earlier block opened).
bool followBraces(std::string_view code, int& depth) {
  size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '@' && i + 1 < code.size() && code[i + 1] == '"') {  // a verbatim string: "" is a quote
      for (i += 2; i < code.size(); ++i) {
        if (code[i] != '"') continue;
        if (i + 1 < code.size() && code[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      ++i;
    } else if (c == '"' || c == '\'') {
      for (++i; i < code.size() && code[i] != c && code[i] != '\n'; ++i)
        if (code[i] == '\\') ++i;
      ++i;
    } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      const size_t nl = code.find('\n', i);
      i = nl == npos ? code.size() : nl + 1;
    } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      const size_t end = code.find("*/", i + 2);
      i = end == npos ? code.size() : end + 2;
    } else {
      if (c == '{') ++depth;
      if (c == '}' && --depth < 0) return false;
      ++i;
    }
  }
  return true;
}

// The lower-case words of a VBScript statement.
std::vector<std::string> statementWords(std::string_view st) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < st.size() && std::isspace(static_cast<unsigned char>(st[i])) != 0) ++i;
  while (i < st.size()) {
    const unsigned char c = static_cast<unsigned char>(st[i]);
    if (std::isalpha(c) != 0 || c == '_') {
      size_t j = i;
      while (j < st.size() && (std::isalnum(static_cast<unsigned char>(st[j])) != 0 || st[j] == '_')) ++j;
      words.push_back(LowerText(st.substr(i, j - i)));
      i = j;
    } else {
      words.emplace_back(1, static_cast<char>(c));
      ++i;
    }
    while (i < st.size() && std::isspace(static_cast<unsigned char>(st[i])) != 0) ++i;
  }
  return words;
}

// How a VBScript statement changes the nesting: +1 for one that opens a
// construct closed by a later statement (Sub, Function, a block If, For, Do,
// While, Select, With, Class), -1 for the statement that closes one.
int keywordDelta(const std::vector<std::string>& w) {
  if (w.empty()) return 0;
  size_t k = 0;
  while (k < w.size() && (w[k] == "public" || w[k] == "private" || w[k] == "default")) ++k;
  if (k >= w.size()) return 0;
  const std::string& a = w[k];
  const std::string b = k + 1 < w.size() ? w[k + 1] : "";
  if (a == "end") {
    return (b == "sub" || b == "function" || b == "property" || b == "if" || b == "select" || b == "with" ||
            b == "class")
               ? -1
               : 0;
  }
  if (a == "next" || a == "loop" || a == "wend") return -1;
  if (a == "sub" || a == "function" || a == "property" || a == "for" || a == "do" || a == "while" ||
      a == "with" || a == "class")
    return 1;
  if (a == "select" && b == "case") return 1;
  if (a == "if" || a == "elseif") {
    // A block If ends its line with Then; a one-line If has its statement after Then.
    if (a == "elseif") return 0;
    return w.back() == "then" ? 1 : 0;
  }
  return 0;
}

// Adds the constructs that VBScript `code` opens and closes to `depth`,
// skipping strings and comments; false when the depth falls below zero.
bool followKeywords(std::string_view code, int& depth) {
  std::string statement;
  auto endStatement = [&]() {
    depth += keywordDelta(statementWords(statement));
    statement.clear();
    return depth >= 0;
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {  // a string: "" is a quote
      for (++i; i < code.size() && code[i] != '\n'; ++i) {
        if (code[i] != '"') continue;
        if (i + 1 < code.size() && code[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      statement += "\"\"";
    } else if (c == '\'') {  // a comment, to the line's end
      while (i + 1 < code.size() && code[i + 1] != '\n') ++i;
    } else if (c == '\n' || c == ':') {
      // (A line that ends in " _" goes on in the next line.)
      if (c == '\n' && statement.size() >= 2 && statement.compare(statement.size() - 2, 2, " _") == 0) {
        statement.resize(statement.size() - 1);
        continue;
      }
      if (!endStatement()) return false;
    } else {
      statement += c;
    }
  }
  return endStatement();
}

// Walks the blocks of `s` from the opener at `from` on, calling
// onClosed(end, depth, code) after each block with the brace depth there and
// whether any block so far held code (not just comments and directives).
// Returns false when a block does not close within `s` or closes what came
// before it.
template <class OnClosed>
bool walkBlocks(std::string_view s, size_t from, PageCode code, int& depth, OnClosed&& onClosed) {
  depth = 0;
  bool hasCode = false;
  for (std::optional<Block> b = blockAt(s, from); b; b = nextBlock(s, b->end)) {
    if (b->end == npos) return false;
    if (b->comment || b->directive) {
      if (!onClosed(b->end, depth, hasCode)) return true;
      continue;
    }
    hasCode = true;
    const std::string_view text = s.substr(b->code, b->codeEnd - b->code);
    if (code == PageCode::kBraces ? !followBraces(text, depth) : !followKeywords(text, depth)) return false;
    if (!onClosed(b->end, depth, hasCode)) return true;
  }
  return true;
}

// Whether a classic ASP page's directive (<%@ Language="JScript" %>, which
// comes first in the page) makes JScript, whose code nests in braces, the
// language of its blocks instead of VBScript.
bool declaresJScript(std::string_view head) {
  const size_t at = head.find("<%@");
  if (at == std::string_view::npos) return false;
  const size_t end = head.find("%>", at);
  if (end == std::string_view::npos) return false;
  const std::string d = LowerText(head.substr(at, end - at));
  size_t i = d.find("language");
  if (i == std::string::npos) return false;
  i += 8;
  while (i < d.size() && (d[i] == ' ' || d[i] == '\t' || d[i] == '=' || d[i] == '"' || d[i] == '\'')) ++i;
  return d.compare(i, 7, "jscript") == 0 || d.compare(i, 10, "javascript") == 0;
}

}  // namespace

std::optional<PageCode> ServerPageCode(std::string_view ext) {
  static constexpr std::string_view kBraces[] = {".jsp", ".jspx", ".jspf", ".aspx", ".ascx", ".asmx", ".ashx"};
  static constexpr std::string_view kKeywords[] = {".asp", ".asa", ".cer", ".cdx"};
  if (std::find(std::begin(kBraces), std::end(kBraces), ext) != std::end(kBraces)) return PageCode::kBraces;
  if (std::find(std::begin(kKeywords), std::end(kKeywords), ext) != std::end(kKeywords)) return PageCode::kKeywords;
  return std::nullopt;
}

std::vector<std::string_view> ServerPageEdgeSegments(std::string_view head, std::string_view tail, size_t size,
                                                     size_t maxBlock, PageCode code) {
  std::vector<std::string_view> out;
  if (code == PageCode::kKeywords && declaresJScript(head)) code = PageCode::kBraces;
  // The head: from its first block (the page's start is outside any block),
  // up to the last block end within the limit where every construct opened
  // so far has closed. (Page text before the first block is left out: it is
  // often the page's own browser script.)
  size_t headAt = 0, headEnd = 0;
  if (std::optional<Block> first = nextBlock(head, 0)) {
    headAt = first->at;
    int depth = 0;
    const size_t limit = std::min({maxBlock, head.size(), size - 1});
    walkBlocks(head, first->at, code, depth, [&](size_t end, int d, bool hasCode) {
      if (end > limit) return false;
      if (d == 0 && hasCode) headEnd = end;
      return true;
    });
  }
  if (headEnd > 0) out.push_back(head.substr(headAt, headEnd - headAt));

  // The tail: from the first block opener whose blocks, to the tail's end,
  // all close and keep their constructs to themselves.
  const size_t tailAt = size - tail.size();
  int tries = 0;
  for (std::optional<Block> b = nextBlock(tail, 0); b && tries < kMaxTailStarts; b = nextBlock(tail, b->at + 1), ++tries) {
    if (tailAt + b->at == 0 || tail.size() - b->at > maxBlock) continue;
    int depth = 0;
    bool hasCode = false;
    if (!walkBlocks(tail, b->at, code, depth, [&](size_t, int, bool c) { return hasCode = c, true; }) || depth != 0)
      continue;
    if (!hasCode) break;  // (a later start holds no more code)
    out.push_back(tail.substr(b->at));
    break;
  }
  return out;
}

}  // namespace qz
