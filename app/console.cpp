/*
 * Implements the console side of the command layer: colour detection with a test override, UTF-8
 * width measurement, Go-style Sprintf and duration texts, the progress line, the spinner thread
 * and the bordered table. Every write goes through PrintRaw under one mutex, so the spinner's
 * thread and the main thread never interleave their output. RenderTable wraps each cell at 30
 * columns, measures the wrapped lines with DisplayWidth, and then pads and aligns them row by row.
 */
#include "app/console.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qz {
namespace {

std::mutex g_outMu;
// -1 means detect from the terminal; 0 and 1 force colour off or on.
std::atomic<int> g_colorOverride{-1};

bool termIsDumb() {
  const char* t = getenv("TERM");
  return t && strcmp(t, "dumb") == 0;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed bytes count as one character.
char32_t nextRune(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte selects the length, e.g. 0xE4 gives 3; a stray continuation byte (0x80–0xBF)
  // gives 0 and is counted as one replacement character.
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // A sequence cut short by the end of the string also yields U+FFFD and consumes only one byte.
  if (n <= 1 || i + n > s.size()) {
    ++i;
    return n == 1 ? c : 0xFFFD;
  }
  // 0x7F >> n keeps the lead byte's payload bits: 0x1F for n=2, 0x0F for n=3, 0x07 for n=4.
  char32_t r = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed here, so the bad byte is decoded afresh on the next call.
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    r = (r << 6) | (d & 0x3F);
  }
  i += n;
  return r;
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    nextRune(s, i);
    ++n;
  }
  return n;
}

int runeWidth(char32_t r) {
  if (r >= 0x0300 && r <= 0x036F) return 0;  // combining marks
  if ((r >= 0x1100 && r <= 0x115F) || r == 0x2329 || r == 0x232A || (r >= 0x2E80 && r <= 0x303E) ||
      (r >= 0x3041 && r <= 0x33FF) || (r >= 0x3400 && r <= 0x4DBF) || (r >= 0x4E00 && r <= 0x9FFF) ||
      (r >= 0xA000 && r <= 0xA4CF) || (r >= 0xAC00 && r <= 0xD7A3) || (r >= 0xF900 && r <= 0xFAFF) ||
      (r >= 0xFE10 && r <= 0xFE19) || (r >= 0xFE30 && r <= 0xFE6F) || (r >= 0xFF00 && r <= 0xFF60) ||
      (r >= 0xFFE0 && r <= 0xFFE6) || (r >= 0x1F300 && r <= 0x1F64F) || (r >= 0x1F900 && r <= 0x1F9FF) ||
      (r >= 0x20000 && r <= 0x2FFFD) || (r >= 0x30000 && r <= 0x3FFFD))
    return 2;
  return 1;
}

// Only ASCII letters change; the bytes of multi-byte UTF-8 characters pass through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Accepts an optional minus, then digits, then optionally a point and at least one digit: "-12.5"
// passes, while "1.", "+3" and "1e3" do not.
bool isNumber(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t frac = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac;
    if (frac == 0) return false;
  }
  return i == s.size();
}

// Splits a cell into lines of at most `limit` columns at spaces (a longer word keeps its own line).
std::vector<std::string> wrapCell(const std::string& text, size_t limit) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (DisplayWidth(para) <= limit) {
      out.push_back(para);
    } else {
      std::string line;
      size_t pos = 0;
      // The loop runs to the end so the word after the last space is handled. Doubled spaces
      // produce empty words, which are skipped. A word wider than `limit` stays alone on its line
      // and overflows the column.
      while (pos <= para.size()) {
        size_t sp = para.find(' ', pos);
        std::string word = para.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
        if (!word.empty()) {
          if (line.empty()) {
            line = word;
          } else if (DisplayWidth(line) + 1 + DisplayWidth(word) <= limit) {
            line += " " + word;
          } else {
            out.push_back(line);
            line = word;
          }
        }
        if (sp == std::string::npos) break;
        pos = sp + 1;
      }
      out.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

enum class Align { Left, Right, Center };

std::string pad(const std::string& s, size_t width, Align a) {
  size_t w = DisplayWidth(s);
  size_t gap = w < width ? width - w : 0;
  switch (a) {
    case Align::Left:
      return s + std::string(gap, ' ');
    case Align::Right:
      return std::string(gap, ' ') + s;
    case Align::Center:
    default:
      // An odd gap puts the extra space on the right: a gap of 3 gives 1 space before and 2 after.
      return std::string(gap / 2, ' ') + s + std::string(gap - gap / 2, ' ');
  }
}

// Appends one table row (possibly several lines high).
void appendRow(std::string& out, const std::vector<std::vector<std::string>>& cells, const std::vector<size_t>& widths,
               const std::vector<Align>& aligns) {
  // The row is as tall as its most wrapped cell, and at least one line, so an empty row still
  // draws; shorter cells get blank lines.
  size_t height = 1;
  for (const auto& c : cells) height = std::max(height, c.size());
  for (size_t line = 0; line < height; ++line) {
    out += "|";
    for (size_t col = 0; col < widths.size(); ++col) {
      std::string text = col < cells.size() && line < cells[col].size() ? cells[col][line] : "";
      out += " " + pad(text, widths[col], aligns[col]) + " |";
    }
    out += "\n";
  }
}

}  // namespace

bool ColorEnabled() {
  int o = g_colorOverride.load();
  // The override is checked before the terminal, so tests get fixed output whatever stdout is.
  if (o >= 0) return o == 1;
  return isatty(1) == 1 && !termIsDumb();
}

void SetColorOverrideForTest(int on) { g_colorOverride = on; }

bool InteractiveStdout() { return isatty(1) == 1 && !termIsDumb(); }

std::string ColorLine(Color c, const std::string& text, bool enabled) {
  std::string body = text;
  // Each line ends with exactly one newline, and the colour codes enclose that newline too.
  if (body.empty() || body.back() != '\n') body += '\n';
  if (!enabled) return body;
  return "\x1b[" + std::to_string(static_cast<int>(c)) + "m" + body + "\x1b[0m";
}

void PrintRaw(const std::string& text) {
  std::lock_guard<std::mutex> lk(g_outMu);
  // Output is flushed at once, so progress and spinner frames appear without waiting for the
  // buffer to fill.
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void PrintColor(Color c, const std::string& text) { PrintRaw(ColorLine(c, text, ColorEnabled())); }

std::string Sprintf(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone '%' at the end of the format is copied literally.
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    // Any verb just takes the next argument as text: "%d files" with {"5"} gives "5 files", and
    // with no arguments it gives "%!d(MISSING) files".
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += args[next++];
    } else {
      out += std::string("%!") + verb + "(MISSING)";
    }
  }
  // Surplus arguments are appended as Go does: format "a" with {"x","y"} gives "a%!(EXTRA
  // string=x, string=y)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t i = next; i < args.size(); ++i) out += (i > next ? ", string=" : "string=") + args[i];
    out += ")";
  }
  return out;
}

std::string GoDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // Negating as -(ns+1)+1 in unsigned arithmetic avoids overflow for the most negative int64.
  uint64_t u = neg ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  // Integer part and up to `prec` fraction digits, trailing zeros dropped.
  auto frac = [](uint64_t v, int prec) {
    uint64_t scale = 1;
    for (int i = 0; i < prec; ++i) scale *= 10;
    std::string s = std::to_string(v / scale);
    uint64_t f = v % scale;
    if (f) {
      char buf[24];
      // The fraction is zero-padded to `prec` digits before trailing zeros are cut: 1050000 ns at
      // prec 6 gives "1.05", so the result is "1.05ms".
      snprintf(buf, sizeof buf, "%0*" PRIu64, prec, f);
      std::string fs = buf;
      while (!fs.empty() && fs.back() == '0') fs.pop_back();
      s += "." + fs;
    }
    return s;
  };
  std::string out;
  if (u < 1000) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out = frac(u, 3) + "µs";
  } else if (u < 1000000000) {
    out = frac(u, 6) + "ms";
  } else {
    uint64_t secs = u / 1000000000;
    uint64_t sub = u % 1000000000;
    // Hours are never folded into days, and minutes appear whenever hours do: 3601 s gives
    // "1h0m1s".
    uint64_t h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
    out = frac(s * 1000000000 + sub, 9) + "s";
    if (h > 0 || m > 0) out = std::to_string(m) + "m" + out;
    if (h > 0) out = std::to_string(h) + "h" + out;
  }
  return neg ? "-" + out : out;
}

std::string ClockText(std::chrono::system_clock::time_point t) {
  time_t tt = std::chrono::system_clock::to_time_t(t);
  struct tm tmv;
  // localtime_r fills a caller-owned struct, so calls from several threads do not share a buffer.
  localtime_r(&tt, &tmv);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

std::string ProgressLine(int64_t planned, int64_t processed, std::chrono::nanoseconds elapsed) {
  double r = planned > 0 ? static_cast<double>(processed) / static_cast<double>(planned) : 0.0;
  // Both values truncate: a ratio of 0.57 draws 5 hashes and shows 57%.
  int64_t n = static_cast<int64_t>(r * 10);
  int64_t p = static_cast<int64_t>(r * 100);
  // The counts are read one after the other, so processed may pass planned for a moment.
  if (n > 10) n = 10;
  if (n < 0) n = 0;
  if (p > 100) p = 100;
  std::string bar =
      "|" + std::string(static_cast<size_t>(n), '#') + std::string(static_cast<size_t>(10 - n), '-') + "|";
  double secs = std::chrono::duration<double>(elapsed).count();
  std::chrono::nanoseconds left{0};
  if (processed > 0 && processed <= planned) {
    // The time left is the remaining count times the average seconds per item, truncated to whole
    // seconds; 5 of 10 done in 1 s gives 1s. It stays 0 until something has been processed.
    double l = static_cast<double>(planned - processed) * (secs / static_cast<double>(processed));
    left = std::chrono::seconds(static_cast<int64_t>(l));
  }
  double rate = secs > 0 ? static_cast<double>(processed) / secs : 0.0;
  char buf[256];
  snprintf(buf, sizeof buf, "%s %" PRId64 "/%" PRId64 " %3" PRId64 "%% [elapsed: %s left: %s, %5.2f iters/sec]",
           bar.c_str(), processed, planned, p, GoDuration(elapsed).c_str(), GoDuration(left).c_str(), rate);
  return buf;
}

std::string ProgressRenderer::Next(int64_t planned, int64_t processed, std::chrono::nanoseconds elapsed) {
  std::string line = ProgressLine(planned, processed, elapsed);
  size_t len = runeCount(line);
  // After "\r", trailing spaces cover any characters left over from a longer previous line.
  if (len < lastLen_) line += std::string(lastLen_ - len, ' ');
  lastLen_ = len;
  return "\r" + line;
}

std::string Spinner::Erase(const std::string& previous) {
  size_t n = runeCount(previous);
  return std::string(n, '\b') + std::string(n, '\x7f') + "\r\x1b[K";
}

std::string Spinner::Frame(size_t i, bool color) {
  static const char* frames[] = {"|", "/", "-", "\\"};
  std::string f = frames[i % 4];
  if (color) f = "\x1b[37m" + f + "\x1b[0m";
  return f + " ";
}

void Spinner::Start() {
  std::lock_guard<std::mutex> lk(mu_);
  // On a non-interactive stdout nothing is drawn and running_ stays false, so Stop does nothing.
  if (running_ || !InteractiveStdout()) return;
  running_ = true;
  stop_ = false;
  // The first frame is drawn at once, so even a short count shows the spinner.
  last_ = Frame(0, ColorEnabled());
  PrintRaw(Erase("") + last_);
  // The thread uses `this`; Stop, which the destructor also calls, joins it before the object goes
  // away.
  th_ = std::thread([this] { run(); });
}

void Spinner::run() {
  bool color = ColorEnabled();
  for (size_t i = 1;; ++i) {
    // Sleeping in 10 ms slices lets Stop end the thread within about 10 ms, while frames still
    // change about every 100 ms.
    for (int k = 0; k < 10; ++k) {
      if (stop_.load()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string frame = Frame(i, color);
    PrintRaw(Erase(last_) + frame);
    // last_ is written only by this thread while it runs; Stop reads it only after the join.
    last_ = frame;
  }
}

void Spinner::Stop() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!running_) return;
  stop_ = true;
  // Joining under mu_ cannot deadlock, because run never takes mu_.
  th_.join();
  running_ = false;
  PrintRaw(Erase(last_) + "\b\b\n");
  last_.clear();
}

size_t DisplayWidth(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) w += static_cast<size_t>(runeWidth(nextRune(s, i)));
  return w;
}

std::string RenderTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::string>& footer) {
  const size_t kWrap = 30;
  size_t cols = header.size();
  // The column count is the widest of header, rows and footer; shorter rows are padded with blank
  // cells.
  for (const auto& r : rows) cols = std::max(cols, r.size());
  cols = std::max(cols, footer.size());

  auto split = [&](const std::vector<std::string>& row, bool upperCase) {
    std::vector<std::vector<std::string>> cells(cols);
    for (size_t c = 0; c < cols; ++c)
      cells[c] = wrapCell(c < row.size() ? (upperCase ? upper(row[c]) : row[c]) : "", kWrap);
    return cells;
  };
  auto head = split(header, true);
  std::vector<std::vector<std::vector<std::string>>> body;
  for (const auto& r : rows) body.push_back(split(r, false));
  auto foot = split(footer, true);

  std::vector<size_t> widths(cols, 0);
  auto measure = [&](const std::vector<std::vector<std::string>>& cells) {
    for (size_t c = 0; c < cols; ++c)
      for (const auto& line : cells[c]) widths[c] = std::max(widths[c], DisplayWidth(line));
  };
  measure(head);
  for (const auto& b : body) measure(b);
  measure(foot);

  std::string rule = "+";
  // Each column is 2 wider than its text because appendRow puts one space on each side of a cell.
  for (size_t w : widths) rule += std::string(w + 2, '-') + "+";
  rule += "\n";

  std::vector<Align> center(cols, Align::Center);
  std::string out = rule;
  if (!header.empty()) {
    appendRow(out, head, widths, center);
    out += rule;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<Align> aligns(cols, Align::Left);
    // Alignment is chosen cell by cell, so one column can mix right-aligned numbers and
    // left-aligned words.
    for (size_t c = 0; c < cols && c < rows[i].size(); ++c)
      if (isNumber(rows[i][c])) aligns[c] = Align::Right;
    appendRow(out, body[i], widths, aligns);
  }
  // The closing rule of the body is drawn only when there are rows, and the header and footer
  // blocks only when they are non-empty.
  if (!rows.empty()) out += rule;
  if (!footer.empty()) {
    appendRow(out, foot, widths, center);
    out += rule;
  }
  return out;
}

}  // namespace qz
