// Crash reporting: a failure that unwinds an armed routine is reported to the
// cloud service as a "crash" event before the process dies as it would have.
//
//   RunArmed("scan", [&] { … });   // the routine's body
//
// Two kinds of failure are caught: a C++ exception leaving the body (it is
// reported and re-thrown unchanged), and a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) raised on a thread that is inside an armed body;
// the handler runs on an alternate stack, reports, restores the default action
// and raises the signal again. Reporting is bounded in time: a dying process
// never waits long on the network.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qz {

struct CrashConfig {
  std::string Domain;   // cloud API endpoint; empty: nothing is sent
  std::string Key;      // not used
  std::string Version;  // FullVersion
  std::string Name;     // AppName
};

// Settings, filled once at start-up. Until then Domain is ApiEndpoint().
void SetCrashConfig(const CrashConfig& cfg);
CrashConfig GetCrashConfig();

// Time allowed for one crash report request (default 5 seconds).
void SetCrashReportTimeout(std::chrono::milliseconds t);

// Runs `body` armed under `name`.
void RunArmed(const std::string& name, const std::function<void()>& body);

// Arms the rest of the current scope under `name` for fatal signals only
// (an exception must pass through RunArmed to be reported).
class CrashGuard {
 public:
  explicit CrashGuard(std::string name);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
};

// What failed, as the report describes it.
struct CrashFailure {
  bool hasError = false;  // false for a failure raised with a plain text
  std::string message;
  std::string className;
  std::vector<std::string> stack;  // raw frames, innermost first
};

// Builds the crash record (JSON text) for a failure under `customData`.
std::string BuildCrashRecord(const CrashFailure& f, const std::string& customData, const CrashConfig& cfg);
// Sends one crash report (the "crash" event) and waits for the answer at most
// the report time-out. Failures are ignored.
void CrashReport(const std::string& customData, const CrashFailure& f);

// Describes an exception in flight (for RunArmed and tests).
CrashFailure DescribeException(std::exception_ptr e);

// A hook that test executables set to force a failure inside an armed body.
// It is never set in the released program.
extern void (*gCrashTestHook)(const std::string& name);

}  // namespace qz
