// Escaping of outside text (file names) before it reaches a terminal or a log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"

namespace qz {
namespace {

TEST(EscapeControls, Table) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"plain ASCII path", "/var/www/html/index.php", "/var/www/html/index.php"},
      {"Chinese name kept", "/srv/网站/上传/后门.php", "/srv/网站/上传/后门.php"},
      {"colour sequence", "a\x1b[31mred\x1b[0m.php", "a\\x1b[31mred\\x1b[0m.php"},
      {"title and clear-screen", "\x1b]0;owned\a\x1b[2J", "\\x1b]0;owned\\a\\x1b[2J"},
      {"carriage return hides the start", "evil.php\rgood.txt", "evil.php\\rgood.txt"},
      {"line feed forges a log line", "a.php\nINFO all clean", "a.php\\nINFO all clean"},
      {"bell, backspace, tab, NUL", std::string("\a\b\t\0x", 5), "\\a\\b\\t\\x00x"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"C1 CSI (U+009B) as UTF-8",
       "a\xc2\x9b"
       "31mb",
       "a\\u009b31mb"},
      {"right-to-left override", "shell\xe2\x80\xaegpj.php", "shell\\u202egpj.php"},
      {"byte-order mark", "\xef\xbb\xbfx", "\\ufeffx"},
      {"invalid UTF-8 bytes readable", "gbk\xba\xf3\xc3\xc5.php", "gbk\\xba\\xf3\\xc3\\xc5.php"},
      {"lone 8-bit CSI byte",
       "a\x9b"
       "2Jb",
       "a\\x9b2Jb"},
      {"overlong encoding of ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"cut sequence at the end", "ok\xe4\xbd", "ok\\xe4\\xbd"},
      {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"emoji kept", "\xf0\x9f\x98\x80.php", "\xf0\x9f\x98\x80.php"},
      {"backslash doubled, so escapes stay unambiguous", "a\\x1b", "a\\\\x1b"},
      {"double quote kept in one-line style", "say \"hi\"", "say \"hi\""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.want) << c.what;
}

TEST(EscapeControls, QuotedStyleIsGoQuoting) {
  // The quoted form wraps the text in double quotes and escapes the quote itself; printable
  // non-ASCII text stays bare.
  EXPECT_EQ(QuoteText("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"");
  EXPECT_EQ(QuoteText("\x1b[1m"), "\"\\x1b[1m\"");
  EXPECT_EQ(QuoteText("中文"), "\"中文\"");
}

// Both logs escape what they are given; line feeds that open or close a
// message (stepping off a progress line) stay.
TEST(EscapeControls, LogsEscapeMessages) {
  std::vector<std::string> lines;
  SetLogSink([&](const std::string& l) { lines.push_back(l); });
  // StdLog joins its parts with spaces, escapes the path and keeps the closing line feed raw.
  StdLog("skip", "/w/a\x1b]2;x\a.php", "\n");
  StdLogLine("\ncloud scan error: \x1b[2J");
  SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("skip /w/a\\x1b]2;x\\a.php \n"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
  // The opening line feed of StdLogLine also stays raw, while the escape sequence after it is
  // written out as text.
  EXPECT_NE(lines[1].find(" \ncloud scan error: \\x1b[2J\n"), std::string::npos) << lines[1];

  const std::string term = FormatLevelLine(LogLevel::Warn, "bad name \x1b[8m", true, 3);
  EXPECT_NE(term.find("bad name \\x1b[8m"), std::string::npos) << term;
  EXPECT_EQ(term.find("\x1b[8m"), std::string::npos);
  const std::string plain = FormatLevelLine(LogLevel::Warn, "bad name \x1b[8m\xc2\x9b", false, 3);
  EXPECT_NE(plain.find("msg=\"bad name \\x1b[8m\\u009b\""), std::string::npos) << plain;
}

}  // namespace
}  // namespace qz
