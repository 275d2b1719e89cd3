// qz-test-libs: qz_cli
#include "app/console.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace std::chrono;

namespace {

// Below one second the unit is ns, µs or ms; trailing zeros of a fraction are dropped; hours never
// roll into days; zero is "0s"; a negative value keeps its sign in front.
TEST(ConsoleTest, GoDurations) {
  struct Case {
    nanoseconds d;
    const char* text;
  } cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(999), "999ns"},
      {nanoseconds(1500), "1.5µs"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(123456789), "123.456789ms"},
      {seconds(1), "1s"},
      {milliseconds(3500), "3.5s"},
      {nanoseconds(1000000001), "1.000000001s"},
      {seconds(60), "1m0s"},
      {seconds(3600), "1h0m0s"},
      {hours(1) + minutes(2) + milliseconds(3500), "1h2m3.5s"},
      {hours(100), "100h0m0s"},
      {-milliseconds(1500), "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(GoDuration(c.d), c.text) << c.d.count();
}

// The bar has 10 cells, filled in proportion and rounded down (57/100 gives 5 cells and 56%), and
// is capped at 100% when processed exceeds planned. "left" is the remaining count over the rate,
// cut to whole seconds: 1/1000 in 1s leaves 999s, "16m39s".
TEST(ConsoleTest, ProgressLines) {
  struct Case {
    int64_t planned, processed;
    nanoseconds elapsed;
    const char* line;
  } cases[] = {
      {10, 5, seconds(1), "|#####-----| 5/10  50% [elapsed: 1s left: 1s,  5.00 iters/sec]"},
      {100, 57, seconds(2), "|#####-----| 57/100  56% [elapsed: 2s left: 1s, 28.50 iters/sec]"},
      {3, 0, nanoseconds(350), "|----------| 0/3   0% [elapsed: 350ns left: 0s,  0.00 iters/sec]"},
      {4, 4, milliseconds(1500), "|##########| 4/4 100% [elapsed: 1.5s left: 0s,  2.67 iters/sec]"},
      {4, 6, seconds(2), "|##########| 6/4 100% [elapsed: 2s left: 0s,  3.00 iters/sec]"},
      {1000, 1, seconds(1), "|----------| 1/1000   0% [elapsed: 1s left: 16m39s,  1.00 iters/sec]"},
      {100000, 52345, seconds(10), "|#####-----| 52345/100000  52% [elapsed: 10s left: 9s, 5234.50 iters/sec]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.planned, c.processed, c.elapsed), c.line);
}

// Each line starts with a carriage return, and a line shorter than the previous one is padded with
// spaces so no old characters remain on screen.
TEST(ConsoleTest, ProgressRendererPadsShorterLines) {
  ProgressRenderer r;
  std::string a = r.Next(1000, 1, seconds(1));  // "... left: 16m39s, ..." is the longer line
  std::string b = r.Next(1000, 999, seconds(1));
  EXPECT_EQ(a.front(), '\r');
  EXPECT_EQ(b.size(), a.size());
  EXPECT_EQ(b.back(), ' ');
  // Lengths count characters, not bytes: "2µs" is one character longer than "2s", not two.
  ProgressRenderer u;
  u.Next(10, 0, microseconds(2));
  // The "2s" line is one character shorter than the "2µs" line before it, so exactly one space of
  // padding follows.
  EXPECT_EQ(u.Next(10, 0, seconds(2)), "\r" + ProgressLine(10, 0, seconds(2)) + " ");
}

// ColorLine adds a newline only when one is missing and puts the reset code after it. Sprintf
// takes %v and %s, turns %% into %, marks a missing argument with %!v(MISSING) and appends an
// unused one as %!(EXTRA string=…).
TEST(ConsoleTest, ColourLinesAndFormats) {
  EXPECT_EQ(ColorLine(Color::Green, "[*] ok", true), "\x1b[32m[*] ok\n\x1b[0m");
  EXPECT_EQ(ColorLine(Color::Red, "[!] bad\n", true), "\x1b[31m[!] bad\n\x1b[0m");
  EXPECT_EQ(ColorLine(Color::Yellow, "x", false), "x\n");
  EXPECT_EQ(ColorLine(Color::White, "", false), "\n");
  EXPECT_EQ(Sprintf("[*] start scanning at %v", {"2020-08-19 21:24:33"}), "[*] start scanning at 2020-08-19 21:24:33");
  EXPECT_EQ(Sprintf("%v and %s, 100%%", {"a", "b"}), "a and b, 100%");
  EXPECT_EQ(Sprintf("%v %v", {"a"}), "a %!v(MISSING)");
  EXPECT_EQ(Sprintf("x", {"a"}), "x%!(EXTRA string=a)");
}

// A coloured frame is wrapped in the white code. Erase emits one backspace and one DEL per byte of
// the frame, then a carriage return and a clear-to-end-of-line code.
TEST(ConsoleTest, SpinnerFramesAndErase) {
  EXPECT_EQ(Spinner::Frame(0, false), "| ");
  EXPECT_EQ(Spinner::Frame(3, false), "\\ ");
  EXPECT_EQ(Spinner::Frame(5, true), "\x1b[37m/\x1b[0m ");
  EXPECT_EQ(Spinner::Erase("| "), "\b\b\x7f\x7f\r\x1b[K");
  EXPECT_EQ(Spinner::Erase(""), "\r\x1b[K");
}

// CJK and full-width characters take two columns each; µ takes one.
TEST(ConsoleTest, DisplayWidths) {
  EXPECT_EQ(DisplayWidth("TOTAL"), 5u);
  EXPECT_EQ(DisplayWidth("总计"), 4u);
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);  // full-width forms
  EXPECT_EQ(DisplayWidth("µs"), 2u);
}

// Headers and the footer are upper-cased and centred, the first column is left-aligned and the
// others right-aligned; each column is its widest cell plus one space on each side ("SUSPIOUS" is
// 8, so 10 dashes).
TEST(ConsoleTest, SummaryTableEnglish) {
  EXPECT_EQ(
      RenderTable({"TYPE", "DEEPSCAN", "AMOUNT"}, {{"BLACK", "1", "3"}, {"SUSPIOUS", "0", "2"}}, {"", "Total", "5"}),
      "+----------+----------+--------+\n"
      "|   TYPE   | DEEPSCAN | AMOUNT |\n"
      "+----------+----------+--------+\n"
      "| BLACK    |        1 |      3 |\n"
      "| SUSPIOUS |        0 |      2 |\n"
      "+----------+----------+--------+\n"
      "|          |  TOTAL   |   5    |\n"
      "+----------+----------+--------+\n");
}

// Widths count columns, not bytes: "恶意文件" is 8 columns wide, so its column gets 10 dashes.
TEST(ConsoleTest, SummaryTableWideCharacters) {
  EXPECT_EQ(
      RenderTable({"类型", "深度扫描", "数量"}, {{"恶意文件", "1", "12"}, {"可疑文件", "0", "2"}}, {"", "总计", "14"}),
      "+----------+----------+------+\n"
      "|   类型   | 深度扫描 | 数量 |\n"
      "+----------+----------+------+\n"
      "| 恶意文件 |        1 |   12 |\n"
      "| 可疑文件 |        0 |    2 |\n"
      "+----------+----------+------+\n"
      "|          |   总计   |  14  |\n"
      "+----------+----------+------+\n");
}

// A long cell wraps at a space, with continuation lines left-aligned; an empty footer adds no
// footer rows.
TEST(ConsoleTest, LongCellsWrapAtWords) {
  EXPECT_EQ(RenderTable({"a"}, {{"one two three four five six seven eight"}, {"x"}}, {}),
            "+-----------------------------+\n"
            "|              A              |\n"
            "+-----------------------------+\n"
            "| one two three four five six |\n"
            "| seven eight                 |\n"
            "| x                           |\n"
            "+-----------------------------+\n");
}

}  // namespace
