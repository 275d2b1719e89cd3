#include "engine/php_prefilter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qz {
namespace {

bool identStart(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9'); }
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Functions and names whose call the interpreter shows or runs: code
// execution, callbacks, commands, file writes, mail, network, decoding, and
// the methods of shell objects. Sorted for binary search; lower case.
constexpr std::array<std::string_view, 94> kNames = {
    "array_diff_uassoc",
    "array_diff_ukey",
    "array_filter",
    "array_intersect_uassoc",
    "array_intersect_ukey",
    "array_map",
    "array_reduce",
    "array_udiff",
    "array_udiff_assoc",
    "array_udiff_uassoc",
    "array_uintersect",
    "array_uintersect_assoc",
    "array_uintersect_uassoc",
    "array_walk",
    "array_walk_recursive",
    "assert",
    "assert_options",
    "base64_decode",
    "call_user_func",
    "call_user_func_array",
    "com",
    "convert_uudecode",
    "copy",
    "create_function",
    "curl_exec",
    "curl_init",
    "curl_multi_exec",
    "dl",
    "dotnet",
    "eval",
    "exec",
    "expect_popen",
    "file_put_contents",
    "forward_static_call",
    "forward_static_call_array",
    "fputs",
    "fromcallable",
    "fsockopen",
    "fwrite",
    "getallheaders",
    "gzdecode",
    "gzinflate",
    "gzuncompress",
    "header_register_callback",
    "hex2bin",
    "invoke",
    "invokeargs",
    "iterator_apply",
    "mail",
    "mb_ereg_replace",
    "mb_ereg_replace_callback",
    "mb_eregi_replace",
    "mb_send_mail",
    "move_uploaded_file",
    "newinstance",
    "newinstanceargs",
    "ob_start",
    "passthru",
    "pcntl_exec",
    "pfsockopen",
    "popen",
    "preg_filter",
    "preg_replace",
    "preg_replace_callback",
    "preg_replace_callback_array",
    "proc_open",
    "putenv",
    "register_shutdown_function",
    "register_tick_function",
    "rename",
    "run",
    "set_error_handler",
    "set_exception_handler",
    "shell_exec",
    "shellexecute",
    "socket_connect",
    "socket_create",
    "spl_autoload_register",
    "str_rot13",
    "stream_socket_client",
    "stream_socket_server",
    "strrev",
    "system",
    "uasort",
    "uksort",
    "unserialize",
    "usort",
    "variant",
    "zlib_decode",
};

// Names that count wherever they are mentioned, called or not: they run code
// or commands, or decode, and are seldom words of anything else. A callback
// named in a string ('assert') or a call with a comment before its
// parenthesis is caught this way.
constexpr std::array<std::string_view, 14> kAlwaysNames = {
    "assert",           "base64_decode",   "call_user_func", "call_user_func_array",
    "convert_uudecode", "create_function", "eval",           "gzinflate",
    "gzuncompress",     "passthru",        "pcntl_exec",     "proc_open",
    "shell_exec",       "str_rot13",
};

bool isInteresting(std::string_view lower) { return std::binary_search(kNames.begin(), kNames.end(), lower); }
bool isAlways(std::string_view lower) {
  return std::find(kAlwaysNames.begin(), kAlwaysNames.end(), lower) != kAlwaysNames.end();
}

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && space(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Blanks and /* */ comments.
size_t skipSpaceAndComments(std::string_view s, size_t i) {
  for (;;) {
    i = skipSpace(s, i);
    if (s.compare(i, 2, "/*") != 0) return i;
    const size_t end = s.find("*/", i + 2);
    if (end == std::string_view::npos) return s.size();
    i = end + 2;
  }
}

// A heredoc or nowdoc opened by <<< (<<<ID, <<<"ID" or <<<'ID').
struct Heredoc {
  bool nowdoc = false;
  size_t body = std::string_view::npos;  // the newline that ends the opening line
  size_t end = std::string_view::npos;   // just past the closing identifier; npos when it never closes
};

// The heredoc whose <<< is at `i`, or nothing when no identifier follows. Its
// body runs to a line that starts (after blanks) with the identifier, alone
// as a word.
std::optional<Heredoc> heredocAt(std::string_view s, size_t i) {
  Heredoc h;
  size_t j = skipSpace(s, i + 3);
  h.nowdoc = j < s.size() && s[j] == '\'';
  if (j < s.size() && (s[j] == '\'' || s[j] == '"')) ++j;
  const size_t idStart = j;
  while (j < s.size() && identChar(static_cast<unsigned char>(s[j]))) ++j;
  const std::string_view id = s.substr(idStart, j - idStart);
  if (id.empty()) return std::nullopt;
  h.body = s.find('\n', j);
  for (size_t nl = h.body; nl != std::string_view::npos; nl = s.find('\n', nl + 1)) {
    const size_t k = skipSpace(s, nl + 1);
    if (s.compare(k, id.size(), id) == 0 &&
        (k + id.size() >= s.size() || !identChar(static_cast<unsigned char>(s[k + id.size()])))) {
      h.end = k + id.size();
      break;
    }
  }
  return h;
}

// Any of the names above called anywhere in the text (or, for the strongest,
// mentioned at all, or named alone in a quoted string: a callback), or an
// include or require whose operand holds a variable or names no PHP file.
bool namesADynamicCall(std::string_view s) {
  std::string lower;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!identStart(c) || (i > 0 && (identChar(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '$'))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && identChar(static_cast<unsigned char>(s[j]))) ++j;
    if (j - i <= 32) {
      lower.assign(s.substr(i, j - i));
      for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      if (isAlways(lower)) return true;
      const size_t k = skipSpaceAndComments(s, j);
      if (k < s.size() && s[k] == '(' && isInteresting(lower)) return true;
      if (i > 0 && j < s.size() && (s[i - 1] == '\'' || s[i - 1] == '"') && s[j] == s[i - 1] && isInteresting(lower))
        return true;
      if (lower == "include" || lower == "include_once" || lower == "require" || lower == "require_once") {
        const size_t end = std::min(s.find(';', j), s.find("?>", j));
        const std::string_view operand = s.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j);
        if (operand.find('$') != std::string_view::npos || operand.find(".php") == std::string_view::npos) return true;
      }
    }
    i = j;
  }
  return false;
}

// Calls of computed names and shell commands in the code: $f(...), $a['k'](...),
// (expr)(...), 'name'(...), new $class, `command`, and calls inside the {$...}
// of a double-quoted string or heredoc.
class CodeScan {
 public:
  explicit CodeScan(std::string_view s) : s_(s) {}

  bool Dynamic() {
    size_t i = 0;
    while (i < s_.size()) {
      const size_t open = s_.find("<?", i);
      if (open == std::string_view::npos) return false;
      i = open + 2;
      if (s_.compare(i, 3, "php") == 0 || s_.compare(i, 3, "PHP") == 0) i += 3;
      if (code(i)) return true;
    }
    return false;
  }

 private:
  // Walks code from `i` to its closing tag (i is left after it).
  bool code(size_t& i) {
    bool afterString = false, afterParen = false;
    while (i < s_.size()) {
      const char c = s_[i];
      if (space(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      const bool wasString = afterString, wasParen = afterParen;
      afterString = afterParen = false;
      if (c == '(' && (wasString || wasParen)) return true;
      if (c == '?' && i + 1 < s_.size() && s_[i + 1] == '>') {
        i += 2;
        return false;
      }
      if (c == '#' || (c == '/' && i + 1 < s_.size() && s_[i + 1] == '/')) {
        while (i < s_.size() && s_[i] != '\n' && s_.compare(i, 2, "?>") != 0) ++i;
        continue;
      }
      if (c == '/' && i + 1 < s_.size() && s_[i + 1] == '*') {
        const size_t end = s_.find("*/", i + 2);
        i = end == std::string_view::npos ? s_.size() : end + 2;
        continue;
      }
      if (c == '`') return true;
      if (c == '\'') {
        i = quoted(i + 1, '\'');
        afterString = true;
        continue;
      }
      if (c == '"') {
        if (interpolated(i, '"')) return true;
        afterString = true;
        continue;
      }
      if (c == '<' && s_.compare(i, 3, "<<<") == 0) {
        if (heredoc(i)) return true;
        continue;
      }
      if (c == ')') {
        ++i;
        afterParen = true;
        continue;
      }
      if (c == '$') {
        if (variable(i)) return true;
        continue;
      }
      if (identStart(static_cast<unsigned char>(c))) {
        size_t j = i;
        while (j < s_.size() && identChar(static_cast<unsigned char>(s_[j]))) ++j;
        if (j - i == 3 && (s_[i] | 0x20) == 'n' && (s_[i + 1] | 0x20) == 'e' && (s_[i + 2] | 0x20) == 'w') {
          const size_t k = skipSpace(s_, j);
          if (k < s_.size() && (s_[k] == '$' || s_[k] == '(')) return true;
        }
        i = j;
        continue;
      }
      ++i;
    }
    return false;
  }

  // After a single-quoted (or nowdoc-like) string that opened before `i`.
  size_t quoted(size_t i, char q) const {
    while (i < s_.size() && s_[i] != q) i += s_[i] == '\\' ? 2 : 1;
    return std::min(i + 1, s_.size());
  }

  // A double-quoted string at `i`; true when an interpolation in it calls.
  bool interpolated(size_t& i, char q) {
    ++i;
    while (i < s_.size() && s_[i] != q) {
      if (s_[i] == '\\') {
        i += 2;
        continue;
      }
      if ((s_[i] == '{' && i + 1 < s_.size() && s_[i + 1] == '$') ||
          (s_[i] == '$' && i + 1 < s_.size() && s_[i + 1] == '{')) {
        if (bracedCalls(i)) return true;
        continue;
      }
      ++i;
    }
    i = std::min(i + 1, s_.size());
    return false;
  }

  // The {$...} or ${...} at `i`: true when it holds a parenthesis.
  bool bracedCalls(size_t& i) {
    int depth = 0;
    for (; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == '{') ++depth;
      if (c == '(') return true;
      if (c == '}' && --depth == 0) {
        ++i;
        return false;
      }
    }
    return false;
  }

  // <<<ID, <<<"ID" (heredoc) or <<<'ID' (nowdoc) at `i`.
  bool heredoc(size_t& i) {
    const std::optional<Heredoc> h = heredocAt(s_, i);
    if (!h) {
      i += 3;
      return false;
    }
    const size_t end = h->end == std::string_view::npos ? s_.size() : h->end;
    if (!h->nowdoc && h->body != std::string_view::npos && h->body < end) {
      for (size_t k = h->body; k < end;) {
        if ((s_[k] == '{' && k + 1 < end && s_[k + 1] == '$') || (s_[k] == '$' && k + 1 < end && s_[k + 1] == '{')) {
          if (bracedCalls(k)) return true;
          continue;
        }
        k += s_[k] == '\\' ? 2 : 1;
      }
    }
    i = end;
    return false;
  }

  // A variable at `i` ($name, $$name, ${expr}), its element and property
  // accesses aside: true when it is called.
  bool variable(size_t& i) {
    while (i < s_.size() && s_[i] == '$') ++i;
    if (i < s_.size() && s_[i] == '{') return true;  // ${expr}: a computed variable name
    while (i < s_.size() && identChar(static_cast<unsigned char>(s_[i]))) ++i;
    for (;;) {
      const size_t k = skipSpace(s_, i);
      if (k >= s_.size()) return false;
      if (s_[k] == '(') return true;
      if (s_[k] != '[' && s_[k] != '{') return false;
      // Skip the balanced index expression; strings inside are passed over.
      const char open = s_[k], close = open == '[' ? ']' : '}';
      int depth = 0;
      size_t m = k;
      for (; m < s_.size(); ++m) {
        if (s_[m] == '\'' || s_[m] == '"') {
          m = quoted(m + 1, s_[m]) - 1;
          continue;
        }
        if (s_[m] == open) ++depth;
        if (s_[m] == close && --depth == 0) break;
      }
      i = std::min(m + 1, s_.size());
    }
  }

  std::string_view s_;
};

// A file that only declares: after its opening tag, nothing but namespace,
// use, declare and const statements, declarations of functions, classes,
// interfaces, traits and enums (their bodies skipped whole), includes of
// fixed .php paths, and the "defined('X') or exit" guard of a library file.
// Running such a file executes no statement of those bodies (the decoding
// run calls no function it was not asked to), so it prints nothing: the
// libraries and class files that make up most of an application need no
// run. Anything else at the top, or text the walk cannot follow, counts as
// code, and the file is run as before.
class Declarations {
 public:
  explicit Declarations(std::string_view s) : s_(s) {}

  bool Only() {
    size_t i = skipSpace(s_, 0);
    if (s_.compare(i, 5, "<?php") != 0 || i + 5 >= s_.size() || !space(static_cast<unsigned char>(s_[i + 5])))
      return false;
    i += 5;
    int namespaces = 0;  // open braced namespace blocks
    for (;;) {
      i = skipBlank(i);
      if (i == kFail) return false;
      if (i >= s_.size()) return namespaces == 0;
      if (s_.compare(i, 2, "?>") == 0) {
        // Only blanks may follow (trailing newlines of a library file).
        return skipSpace(s_, i + 2) >= s_.size() && namespaces == 0;
      }
      if (s_[i] == '}' && namespaces > 0) {
        --namespaces;
        ++i;
        continue;
      }
      if (s_[i] == ';') {
        ++i;
        continue;
      }
      if (s_.compare(i, 2, "#[") == 0) {  // an attribute before a declaration
        i = balanced(i + 1, '[', ']');
        if (i == kFail) return false;
        continue;
      }
      size_t j = word(i);
      if (j == i) return false;
      const std::string w = lower(i, j);
      if (w == "namespace") {
        const size_t end = s_.find_first_of(";{", j);
        if (end == std::string_view::npos || !onlyNames(j, end)) return false;
        if (s_[end] == '{') ++namespaces;
        i = end + 1;
      } else if (w == "use" || w == "const") {
        // use A\B, use function f, use A\{B, C}; const X = <constant expression>;
        const size_t end = statementEnd(j);
        if (end == kFail) return false;
        i = end;
      } else if (w == "declare") {
        i = skipBlank(j);
        if (i == kFail || i >= s_.size() || s_[i] != '(') return false;
        i = balanced(i, '(', ')');
        if (i == kFail) return false;
        i = skipBlank(i);
        if (i == kFail || i >= s_.size() || s_[i] != ';') return false;
        ++i;
      } else if (w == "function" || w == "class" || w == "interface" || w == "trait" || w == "enum" ||
                 w == "abstract" || w == "final" || w == "readonly") {
        i = declaration(j, w == "function");
        if (i == kFail) return false;
      } else if (w == "require" || w == "require_once" || w == "include" || w == "include_once") {
        i = fixedInclude(j);
        if (i == kFail) return false;
      } else if (w == "defined" || w == "if") {
        i = guard(i, w == "if");
        if (i == kFail) return false;
      } else {
        return false;
      }
    }
  }

 private:
  static constexpr size_t kFail = std::string_view::npos;

  std::string lower(size_t i, size_t j) const {
    std::string w(s_.substr(i, j - i));
    for (char& ch : w) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return w;
  }

  size_t word(size_t i) const {
    size_t j = i;
    while (j < s_.size() && (identChar(static_cast<unsigned char>(s_[j])) || s_[j] == '\\')) ++j;
    return j;
  }

  // Blanks and comments (//, # but not #[, /* */); kFail when a line
  // comment runs into a closing tag (the walk does not follow that).
  size_t skipBlank(size_t i) const {
    for (;;) {
      i = skipSpace(s_, i);
      if (i >= s_.size()) return i;
      if (s_.compare(i, 2, "/*") == 0) {
        const size_t end = s_.find("*/", i + 2);
        if (end == std::string_view::npos) return kFail;
        i = end + 2;
      } else if (s_.compare(i, 2, "//") == 0 || (s_[i] == '#' && s_.compare(i, 2, "#[") != 0)) {
        const size_t nl = s_.find('\n', i);
        const size_t tag = s_.find("?>", i);
        if (tag != std::string_view::npos && (nl == std::string_view::npos || tag < nl)) return kFail;
        if (nl == std::string_view::npos) return s_.size();
        i = nl + 1;
      } else {
        return i;
      }
    }
  }

  // Blanks and names (a\b) only between i and end.
  bool onlyNames(size_t i, size_t end) const {
    for (; i < end; ++i) {
      const auto c = static_cast<unsigned char>(s_[i]);
      if (!space(c) && !identChar(c) && c != '\\') return false;
    }
    return true;
  }

  // Past the ';' that ends a statement of names, literals and constant
  // expressions (no variable, call or closing tag on the way).
  size_t statementEnd(size_t i) const {
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == ';') return i + 1;
      if (c == '$' || c == '(' || c == '`' || c == '?' || c == '<') return kFail;
      if (c == '\'' || c == '"') {
        i = literal(i);
        if (i == kFail) return kFail;
        continue;
      }
      ++i;
    }
    return kFail;
  }

  // A single- or double-quoted string without interpolation; past it.
  size_t literal(size_t i) const {
    const char q = s_[i];
    for (++i; i < s_.size(); ++i) {
      if (s_[i] == '\\') {
        ++i;
        continue;
      }
      if (q == '"' && s_[i] == '$') return kFail;
      if (s_[i] == q) return i + 1;
    }
    return kFail;
  }

  // From an opening bracket at i to past its match, strings, comments,
  // heredocs and closing tags inside passed over.
  size_t balanced(size_t i, char open, char close) const {
    int depth = 0;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '\'' || c == '"') {
        i = body_string(i);
        if (i == kFail) return kFail;
        continue;
      }
      if (c == '/' && i + 1 < s_.size() && (s_[i + 1] == '*' || s_[i + 1] == '/')) {
        i = skipBlank(i);
        if (i == kFail) return kFail;
        continue;
      }
      if (c == '#' && s_.compare(i, 2, "#[") != 0) {
        i = skipBlank(i);
        if (i == kFail) return kFail;
        continue;
      }
      if (c == '<' && s_.compare(i, 3, "<<<") == 0) {
        i = heredoc(i);
        if (i == kFail) return kFail;
        continue;
      }
      if (c == '?' && i + 1 < s_.size() && s_[i + 1] == '>') {
        // Page text inside a body: resumes at the next opening tag.
        const size_t open_tag = s_.find("<?", i + 2);
        if (open_tag == std::string_view::npos) return kFail;
        i = open_tag + 2;
        continue;
      }
      if (c == open) ++depth;
      if (c == close && --depth == 0) return i + 1;
      ++i;
    }
    return kFail;
  }

  // A string inside a body: double-quoted ones may interpolate, with
  // quotes of their own inside {$a["k"]}.
  size_t body_string(size_t i) const {
    const char q = s_[i];
    for (++i; i < s_.size(); ++i) {
      if (s_[i] == '\\') {
        ++i;
        continue;
      }
      if (q == '"' && s_[i] == '{' && i + 1 < s_.size() && s_[i + 1] == '$') {
        i = balanced(i, '{', '}');
        if (i == kFail) return kFail;
        --i;
        continue;
      }
      if (s_[i] == q) return i + 1;
    }
    return kFail;
  }

  // <<<ID ... ID (heredoc or nowdoc) at i; past its closing identifier.
  size_t heredoc(size_t i) const {
    const std::optional<Heredoc> h = heredocAt(s_, i);
    return h && h->end != std::string_view::npos ? h->end : kFail;
  }

  // A function, class, interface, trait or enum declaration after its first
  // keyword: a header of names, parameters and types, then the body.
  size_t declaration(size_t i, bool function) {
    named_ = false;
    for (;;) {
      i = skipBlank(i);
      if (i == kFail || i >= s_.size()) return kFail;
      const char c = s_[i];
      if (c == '{') return balanced(i, '{', '}');
      if (c == '(') {
        // A closure at the top ("function () {...};") is an expression.
        if (!function || !named_) return kFail;
        i = balanced(i, '(', ')');
        if (i == kFail) return kFail;
        continue;
      }
      if (c == ';' || c == '=' || c == '$' || c == '"' || c == '\'' || c == '`') return kFail;
      const size_t j = word(i);
      if (j > i) {
        named_ = true;
        i = j;
      } else {
        ++i;  // &, ?, :, |, commas of the header
      }
    }
  }

  // require_once ABSPATH . 'x.php'; include __DIR__ . '/y.php'; with
  // dirname(__FILE__) the only call: a fixed .php path.
  size_t fixedInclude(size_t i) const {
    const size_t end = s_.find(';', i);
    if (end == std::string_view::npos) return kFail;
    const std::string_view operand = s_.substr(i, end - i);
    if (operand.find('$') != std::string_view::npos || operand.find("://") != std::string_view::npos ||
        operand.find(".php") == std::string_view::npos || operand.find("?>") != std::string_view::npos ||
        operand.find('`') != std::string_view::npos)
      return kFail;
    for (size_t k = operand.find('('); k != std::string_view::npos; k = operand.find('(', k + 1)) {
      size_t b = k;
      while (b > 0 && space(static_cast<unsigned char>(operand[b - 1]))) --b;
      if (b < 7 || operand.compare(b - 7, 7, "dirname") != 0) {
        if (k == skipSpace(operand, 0)) continue;  // require('x.php')
        return kFail;
      }
    }
    return end + 1;
  }

  // defined('X') or exit; defined('X') || die('...'); if (!defined('X')) { exit; }
  // if ( ! defined( 'X' ) ) exit;
  size_t guard(size_t i, bool isIf) const {
    static constexpr std::string_view kOk[] = {"if", "defined", "or", "exit", "die", "return"};
    const size_t end = s_.find(';', i);
    if (end == std::string_view::npos) return kFail;
    size_t k = i;
    while (k < end) {
      const char c = s_[k];
      const size_t j = word(k);
      if (j > k) {
        const std::string w = lower(k, j);
        if (std::find(std::begin(kOk), std::end(kOk), w) == std::end(kOk)) return kFail;
        k = j;
      } else if (c == '\'' || c == '"') {
        k = literal(k);
        if (k == kFail || k > end) return kFail;
      } else if (space(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '!' || c == '|' || c == '{') {
        ++k;
      } else {
        return kFail;
      }
    }
    if (s_.compare(i, 7, "defined") != 0 && !isIf) return kFail;
    size_t after = end + 1;
    if (isIf && s_.substr(i, end - i).find('{') != std::string_view::npos) {
      after = skipBlank(after);
      if (after == kFail || after >= s_.size() || s_[after] != '}') return kFail;
      ++after;
    }
    return after;
  }

  std::string_view s_;
  bool named_ = false;
};

}  // namespace

namespace {

// The next PHP opening tag at or after `from`: <?php, <?= or a short <? tag
// followed by a blank (not <?xml).
size_t openTag(std::string_view s, size_t from) {
  for (size_t i = s.find("<?", from); i != std::string_view::npos; i = s.find("<?", i + 2)) {
    if (i + 2 >= s.size()) return std::string_view::npos;
    const char c = s[i + 2];
    if (c == '=' || space(static_cast<unsigned char>(c))) return i;
    if (i + 5 <= s.size() && (s[i + 2] | 0x20) == 'p' && (s[i + 3] | 0x20) == 'h' && (s[i + 4] | 0x20) == 'p') return i;
  }
  return std::string_view::npos;
}

// The end of the PHP block whose opening tag is at `open`: just past its
// closing tag (one in code or in a line comment, not in a string or a block
// comment), or s.size() when it runs to the end. `balanced` tells whether
// its braces close within it, as they do in a self-contained block (a
// template's block that continues the code of an earlier one does not).
size_t blockEnd(std::string_view s, size_t open, bool& balanced) {
  int depth = 0;
  balanced = true;
  size_t i = open + 2;
  auto closeAt = [&](size_t at) {
    if (depth != 0) balanced = false;
    return at + 2;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '?' && i + 1 < s.size() && s[i + 1] == '>') return closeAt(i);
    if (c == '\'' || c == '"' || c == '`') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    if (c == '#' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
      while (i < s.size() && s[i] != '\n') {
        if (s[i] == '?' && i + 1 < s.size() && s[i + 1] == '>') return closeAt(i);
        ++i;
      }
      continue;
    }
    if (c == '<' && s.compare(i, 3, "<<<") == 0) {
      const std::optional<Heredoc> h = heredocAt(s, i);
      i = h && h->end != std::string_view::npos ? h->end : i + 3;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) balanced = false;
    ++i;
  }
  if (depth != 0) balanced = false;
  return s.size();
}

}  // namespace

std::vector<std::string_view> PhpEdgeBlocks(std::string_view head, std::string_view tail, size_t size,
                                            size_t maxBlock) {
  std::vector<std::string_view> out;
  bool balanced = false;
  size_t firstAt = std::string_view::npos, firstEnd = 0;
  if (const size_t open = openTag(head, 0); open != std::string_view::npos) {
    const size_t end = blockEnd(head, open, balanced);
    // (A block that runs past the head is longer than maxBlock or unknown.)
    if (end < head.size() || (end == head.size() && head.size() >= 2 && head.compare(end - 2, 2, "?>") == 0)) {
      if (balanced && end - open <= maxBlock && end < size) {
        firstAt = open;
        firstEnd = end;
        out.push_back(head.substr(open, end - open));
      }
    }
  }
  // The last opening tag of the tail whose block runs to the end (a closing
  // tag, if any, followed by nothing but blanks).
  const size_t tailAt = size - tail.size();
  size_t last = std::string_view::npos;
  for (size_t i = openTag(tail, 0); i != std::string_view::npos; i = openTag(tail, i + 2)) last = i;
  if (last != std::string_view::npos && tailAt + last > 0) {
    const size_t end = blockEnd(tail, last, balanced);
    const bool toEnd = skipSpace(tail, end) >= tail.size();
    const size_t absAt = tailAt + last;
    if (toEnd && balanced && tail.size() - last <= maxBlock && !(absAt >= firstAt && absAt < firstEnd))
      out.push_back(tail.substr(last));
  }
  return out;
}

bool PhpNeedsDecoding(std::string_view src) {
  return (namesADynamicCall(src) || CodeScan(src).Dynamic()) && !Declarations(src).Only();
}

}  // namespace qz
