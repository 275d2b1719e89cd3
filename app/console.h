// Console output of the command layer: coloured message lines, the Go-style
// format and duration texts those lines use, the spinner shown while files are
// counted, the one-line progress display and the bordered summary table.
//
// Colour codes are written only when standard output is a terminal and TERM is
// not "dumb".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qz {

enum class Color { Red = 31, Green = 32, Yellow = 33, White = 37 };

// True when standard output takes colour codes (a terminal, TERM not "dumb").
bool ColorEnabled();
// Forces ColorEnabled to `on` (tests); -1 restores detection.
void SetColorOverrideForTest(int on);
// True when standard output is a terminal that understands cursor control.
bool InteractiveStdout();

// The line as PrintColor writes it: a newline added when missing; with colour
// codes around it when `enabled`.
std::string ColorLine(Color c, const std::string& text, bool enabled);
// Writes one coloured line to standard output and flushes it.
void PrintColor(Color c, const std::string& text);
// Writes raw text to standard output and flushes it (serialised with PrintColor).
void PrintRaw(const std::string& text);

// Fills a translated format: %v, %s and %d take the next argument as text,
// %% is a percent sign. Missing and surplus arguments are marked as Go does.
std::string Sprintf(const std::string& format, const std::vector<std::string>& args);

// A duration in the form 1h2m3.5s / 1.5ms / 0s.
std::string GoDuration(std::chrono::nanoseconds d);
// Local time as "2020-08-19 21:24:33".
std::string ClockText(std::chrono::system_clock::time_point t);

// The progress display without its leading carriage return:
// "|#####-----| 5/10  50% [elapsed: 1s left: 1s,  5.00 iters/sec]".
std::string ProgressLine(int64_t planned, int64_t processed, std::chrono::nanoseconds elapsed);

// Keeps the length of the last progress line so that a shorter one overwrites it fully.
class ProgressRenderer {
 public:
  // "\r", the line, and spaces up to the previous line's length.
  std::string Next(int64_t planned, int64_t processed, std::chrono::nanoseconds elapsed);

 private:
  size_t lastLen_ = 0;
};

// The spinner shown while files are counted. Its frames go to standard output
// only when that is an interactive terminal.
class Spinner {
 public:
  Spinner() = default;
  ~Spinner() { Stop(); }
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  void Start();
  // Erases the last frame and ends the line. Safe to call twice.
  void Stop();

  // The bytes that erase `previous` (as many backspaces and DELs as it has characters, CR, ESC [ K).
  static std::string Erase(const std::string& previous);
  // Frame i as written: the character in white (when colour is on) and a space.
  static std::string Frame(size_t i, bool color);

 private:
  void run();
  std::thread th_;
  std::mutex mu_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::string last_;
};

// Columns a text takes on a terminal: East Asian wide and full-width characters count two.
size_t DisplayWidth(std::string_view s);

// A bordered table. Header and footer texts are upper-cased and centred; body
// numbers are right-aligned and words left-aligned; cells over 30 columns wrap.
std::string RenderTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::string>& footer);

}  // namespace qz
