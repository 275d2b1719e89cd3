// The two logs of qz, both written to standard error.
//
// The levelled log (LogDebug … LogError) serves the command layer. On a terminal
// a line is a coloured four-letter level tag, the seconds since start as
// "[0000]", and the message padded to 44 columns; otherwise it is key=value
// text: time="…" level=… msg=….
//
// The standard log (StdLog) serves the engine, decoders and cloud client: the
// local time as "2006/01/02 15:04:05", a space, and the operands separated by
// single spaces.
//
// Messages of both logs carry file names from scanned trees, so they are
// written through EscapeControls: a name cannot recolour, move the cursor on
// or forge lines in the admin's terminal. Line feeds at a message's start and
// end are kept (they step off an unfinished progress line).
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace qz {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

// Maps a -level flag value (any case) to a level; unknown values give Warn.
LogLevel ParseLogLevel(const std::string& value);
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();

void LogDebug(const std::string& msg);
void LogInfo(const std::string& msg);
void LogWarn(const std::string& msg);
void LogError(const std::string& msg);
void LogAt(LogLevel level, const std::string& msg);

// Formats a levelled log line without writing it (for tests). `terminal`
// selects the coloured form; `seconds` is the time since start.
std::string FormatLevelLine(LogLevel level, const std::string& msg, bool terminal, long seconds);

// Writes one line of the standard log.
void StdLogLine(const std::string& text);

template <class... A>
void StdLog(const A&... parts) {
  std::ostringstream os;
  bool first = true;
  ((os << (first ? "" : " ") << parts, first = false), ...);
  StdLogLine(os.str());
}

// Redirects both logs (nullptr restores standard error). Used by tests.
void SetLogSink(std::function<void(const std::string& line)> sink);

// Whether EscapeControls also escapes double quotes.
enum class EscapeStyle {
  OneLine,  // every control character escaped, line feeds and tabs too
  Quoted,   // as OneLine, and '"' escaped too (the body of QuoteText)
};

// Text from outside (file names above all) made safe to show on a terminal or
// in a log: C0 controls, DEL, C1 controls (U+0080..U+009F), bidirectional
// overrides and isolates, line/paragraph separators and the byte-order mark
// are written as escapes (\n \r \t \a \b \f \v, else \xNN or \uNNNN), bytes
// that are not valid UTF-8 as \xNN, and a backslash as \\, so an escape in the
// output always means an escape. Valid UTF-8 text (Chinese names, say) is
// kept as it is. Logs and console lines go through it; the database and the
// CSV report keep the real bytes. Console lines built from such text escape
// the outside part before it is put in.
std::string EscapeControls(std::string_view s, EscapeStyle style = EscapeStyle::OneLine);

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Go-style %q quoting of a text: double quotes, backslash escapes
// (EscapeControls with EscapeStyle::Quoted).
std::string QuoteText(const std::string& s);

}  // namespace qz
