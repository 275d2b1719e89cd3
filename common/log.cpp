#include "common/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qz {
namespace {

std::atomic<int> g_level{static_cast<int>(LogLevel::Info)};
std::mutex g_mu;
std::function<void(const std::string&)> g_sink;
const auto g_start = std::chrono::steady_clock::now();

void emit(const std::string& line) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_sink) {
    g_sink(line);
    return;
  }
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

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
  long off = tmv.tm_gmtoff;
  if (off == 0) return out + "Z";
  char z[48];
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  snprintf(z, sizeof z, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + z;
}

}  // namespace

std::string QuoteText(const std::string& s) {
  std::string o = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      case '\a': o += "\\a"; break;
      case '\b': o += "\\b"; break;
      case '\f': o += "\\f"; break;
      case '\v': o += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[8];
          snprintf(b, sizeof b, "\\x%02x", c);
          o += b;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

LogLevel ParseLogLevel(const std::string& value) {
  std::string v;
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
  int i = static_cast<int>(level);
  if (terminal) {
    char head[64];
    snprintf(head, sizeof head, "\x1b[%dm%s\x1b[0m[%04ld] ", colors[i], tags[i], seconds);
    std::string m = msg;
    if (m.size() < 44) m.append(44 - m.size(), ' ');
    return std::string(head) + m + " \n";
  }
  std::string t = rfc3339Now();
  std::string line = "time=" + (needsQuote(t) ? QuoteText(t) : t);
  line += " level=";
  line += names[i];
  line += " msg=" + (needsQuote(msg) ? QuoteText(msg) : msg);
  return line + "\n";
}

void LogAt(LogLevel level, const std::string& msg) {
  if (static_cast<int>(level) < g_level.load()) return;
  long secs = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - g_start).count());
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
  std::string line = buf + text;
  if (line.empty() || line.back() != '\n') line += '\n';
  emit(line);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_sink = std::move(sink);
}

}  // namespace qz
