/*
 * Levelled and standard log lines are formatted here, and all of them go through emit. Under one
 * mutex, emit either hands the line to the sink set by SetLogSink or writes and flushes it to
 * standard error. The level threshold is an atomic that is read without the lock. Message text is
 * escaped by EscapeControls, which walks UTF-8 with utf8Sequence and escapes invalid bytes,
 * control bytes and hidden code points. Whether standard error is a terminal is checked again for
 * each line.
 */
#include "common/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qz {
namespace {

// Holds the LogLevel as an int, so SetLogLevel and LogAt need no lock; messages below it are
// dropped.
std::atomic<int> g_level{static_cast<int>(LogLevel::Info)};
std::mutex g_mu;
std::function<void(const std::string&)> g_sink;
// Set at static initialisation; the "[0000]" seconds of terminal lines count from here on a steady
// clock.
const auto g_start = std::chrono::steady_clock::now();

void emit(const std::string& line) {
  // The lock keeps lines written through emit from interleaving and guards g_sink against
  // SetLogSink.
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_sink) {
    g_sink(line);
    return;
  }
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

// Empty text, or any byte outside the listed set (a space, '=', '"', a byte above 0x7f), forces
// quoting.
bool needsQuote(const std::string& s) {
  if (s.empty()) return true;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
    if (!ok) return true;
  }
  return false;
}

std::string rfc3339Now() {
  auto now = std::chrono::system_clock::now();
  time_t t = std::chrono::system_clock::to_time_t(now);
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[64];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tmv);
  std::string out = buf;
  // tm_gmtoff is the offset east of UTC in seconds; for example, -19800 gives "-05:30", and zero
  // gives "Z".
  long off = tmv.tm_gmtoff;
  if (off == 0) return out + "Z";
  char z[48];
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  snprintf(z, sizeof z, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + z;
}

}  // namespace

namespace {

// Length of the valid UTF-8 sequence at s[i] (0 when invalid) and its code point.
size_t utf8Sequence(std::string_view s, size_t i, uint32_t& cp) {
  // The caller keeps i < s.size(); b(k) for k > 0 is read only after the length check below.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  size_t n;
  uint32_t min;
  // Lead bytes 0xc0, 0xc1 and 0xf5..0xff fall to the else branch; overlong forms with an accepted
  // lead byte fail the min check, e.g. E0 80 80 decodes to 0 < 0x800.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2, cp = c & 0x1f, min = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, cp = c & 0x0f, min = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3f);
  }
  // Surrogates and values past U+10FFFF are rejected too; for example, ED A0 80 decodes to 0xd800.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Code points above ASCII that move the cursor, change the text direction or
// are invisible: C1 controls, bidirectional marks, overrides and isolates,
// line and paragraph separators, the byte-order mark.
bool hiddenCodePoint(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x2028 && cp <= 0x202e) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

}  // namespace

std::string EscapeControls(std::string_view s, EscapeStyle style) {
  std::string o;
  o.reserve(s.size());
  char b[16];
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      uint32_t cp = 0;
      const size_t n = utf8Sequence(s, i, cp);
      // Only the bad lead byte is escaped and the scan resumes at the next byte, so C3 41 becomes
      // "\xc3A".
      if (n == 0) {
        snprintf(b, sizeof b, "\\x%02x", c);
        o += b;
        ++i;
      } else if (hiddenCodePoint(cp)) {
        snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(cp));
        o += b;
        i += n;
      } else {
        o.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\r':
        o += "\\r";
        break;
      case '\t':
        o += "\\t";
        break;
      case '\a':
        o += "\\a";
        break;
      case '\b':
        o += "\\b";
        break;
      case '\f':
        o += "\\f";
        break;
      case '\v':
        o += "\\v";
        break;
      case '"':
        // Only the Quoted style escapes '"', so a quote inside QuoteText's result cannot end the
        // quoted text early.
        o += style == EscapeStyle::Quoted ? "\\\"" : "\"";
        break;
      default:
        // C0 controls without a named escape, and DEL, become \xNN; for example, ESC gives "\x1b".
        if (c < 0x20 || c == 0x7f) {
          snprintf(b, sizeof b, "\\x%02x", c);
          o += b;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = utf8Sequence(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string QuoteText(const std::string& s) { return "\"" + EscapeControls(s, EscapeStyle::Quoted) + "\""; }

namespace {
// A log message escaped, except for the line feeds at its start and end, which
// callers use to step off an unfinished progress line.
std::string escapeLogMessage(const std::string& msg) {
  // A message made only of line feeds is returned as it is; "\nabc\n\n" has only "abc" escaped.
  const size_t first = msg.find_first_not_of('\n');
  if (first == std::string::npos) return msg;
  const size_t last = msg.find_last_not_of('\n');
  return msg.substr(0, first) + EscapeControls(std::string_view(msg).substr(first, last + 1 - first)) +
         msg.substr(last + 1);
}
}  // namespace

LogLevel ParseLogLevel(const std::string& value) {
  std::string v;
  // Lowercases ASCII letters only, so "WARNING" and "Warn" both match.
  for (char c : value) v += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (v == "debug") return LogLevel::Debug;
  if (v == "info") return LogLevel::Info;
  if (v == "warn" || v == "warning") return LogLevel::Warn;
  if (v == "error") return LogLevel::Error;
  return LogLevel::Warn;
}

void SetLogLevel(LogLevel level) { g_level = static_cast<int>(level); }
LogLevel GetLogLevel() { return static_cast<LogLevel>(g_level.load()); }

std::string FormatLevelLine(LogLevel level, const std::string& msg, bool terminal, long seconds) {
  static const char* tags[] = {"DEBU", "INFO", "WARN", "ERRO"};
  static const char* names[] = {"debug", "info", "warning", "error"};
  static const int colors[] = {37, 36, 33, 31};
  // The level indexes all three tables directly, which relies on the enum values 0..3.
  int i = static_cast<int>(level);
  if (terminal) {
    char head[64];
    // The seconds are zero-padded to four digits, e.g. 7 gives "[0007]".
    snprintf(head, sizeof head, "\x1b[%dm%s\x1b[0m[%04ld] ", colors[i], tags[i], seconds);
    std::string m = escapeLogMessage(msg);
    // The padding counts bytes of the escaped message; a trailing space and a line feed end the
    // line.
    if (m.size() < 44) m.append(44 - m.size(), ' ');
    return std::string(head) + m + " \n";
  }
  std::string t = rfc3339Now();
  // strftime output always contains ':', so the timestamp is always quoted.
  std::string line = "time=" + (needsQuote(t) ? QuoteText(t) : t);
  line += " level=";
  line += names[i];
  // Unquoted messages contain only the safe characters accepted by needsQuote, so they need no
  // escaping.
  line += " msg=" + (needsQuote(msg) ? QuoteText(msg) : msg);
  return line + "\n";
}

void LogAt(LogLevel level, const std::string& msg) {
  // The filter runs before any formatting, so suppressed levels cost only an atomic load.
  if (static_cast<int>(level) < g_level.load()) return;
  long secs = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - g_start).count());
  // isatty on descriptor 2 is checked per call, so redirecting standard error switches to the
  // key=value form.
  emit(FormatLevelLine(level, msg, isatty(2) == 1, secs));
}

void LogDebug(const std::string& msg) { LogAt(LogLevel::Debug, msg); }
void LogInfo(const std::string& msg) { LogAt(LogLevel::Info, msg); }
void LogWarn(const std::string& msg) { LogAt(LogLevel::Warn, msg); }
void LogError(const std::string& msg) { LogAt(LogLevel::Error, msg); }

void StdLogLine(const std::string& text) {
  time_t t = time(nullptr);
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[32];
  strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tmv);
  // strftime already supplies the separating space; a line feed is added unless the escaped text
  // ends with one, which escapeLogMessage keeps raw.
  std::string line = buf + escapeLogMessage(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  emit(line);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
  // Uses the same mutex as emit, so the sink is never replaced while a line is passing through it.
  std::lock_guard<std::mutex> lk(g_mu);
  g_sink = std::move(sink);
}

}  // namespace qz
