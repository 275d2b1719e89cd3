/*
 * Reports failures of named, armed code regions to the cloud heartbeat endpoint. RunArmed and
 * CrashGuard push a name onto a per-thread stack and pop it again. The first arm in the process
 * installs handlers for five fatal signals, and an outermost arm on a thread gives that thread an
 * alternate signal stack. A fatal signal in an armed region, or an exception escaping RunArmed,
 * builds a JSON crash record of host, client, error, stack and environment and posts it. The
 * signal is then re-raised under the previous or the default action, and the exception is
 * re-thrown.
 */
#include "cloud/crash.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "build_settings.h"
#include "cloud/api.h"
#include "common/http.h"
#include "common/json_util.h"
#include "common/unwinder.h"

namespace qz {

// When set, it is called with the region's name inside RunArmed's try block, before the body, so
// it can throw or crash as the body would.
void (*gCrashTestHook)(const std::string& name) = nullptr;

namespace {

std::mutex gCfgMu;
bool gCfgSet = false;
CrashConfig gCfg;
// The time-out, in milliseconds, of the report's HTTP request; it also sets the length of the
// signal watchdog's alarm.
std::atomic<long long> gTimeoutMs{5000};

// Names of the regions armed on this thread, innermost last; a signal report uses the innermost.
thread_local std::vector<std::string> tArmed;
// Set when an exception has been reported and is re-thrown: the abort that
// ends the process afterwards must not be reported a second time.
thread_local bool tExceptionReported = false;
thread_local void* tAltStack = nullptr;
// The alternate stack that was in place before arm installed one; disarm puts it back.
thread_local stack_t tOldAltStack{};

constexpr size_t kAltStackSize = 512 * 1024;  // room for the TLS handshake of the report
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The actions in force before installHandlers ran, indexed like kSignals.
struct sigaction gOldActions[sizeof kSignals / sizeof kSignals[0]];
std::once_flag gInstallOnce;
// Set by the first handler that reports and never cleared, so at most one signal report is made
// per process, across all threads.
std::atomic<bool> gSignalReporting{false};

std::string demangle(const char* name) {
  int status = 0;
  // A nonzero status keeps the original text. The ABI call allocates the demangled buffer with
  // malloc, and it is freed here.
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

std::vector<std::string> currentStack(int skip) {
  void* frames[64];
  // At most 64 frames are captured, and skip drops the innermost ones.
  int n = backtrace(frames, 64);
  std::vector<std::string> out;
  // If the symbol lookup fails, each frame falls back to its bare address.
  char** syms = backtrace_symbols(frames, n);
  for (int i = skip; i < n; ++i) {
    if (syms) {
      out.emplace_back(syms[i]);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "[%p]", frames[i]);
      out.emplace_back(buf);
    }
  }
  std::free(syms);
  return out;
}

// One frame of backtrace_symbols: "file(function+0x1f) [0xaddr]".
ojson frameJson(const std::string& raw) {
  ojson f;
  std::string file = raw, method, cls;
  auto open = raw.find('(');
  auto close = raw.find(')', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos) {
    file = raw.substr(0, open);
    std::string fn = raw.substr(open + 1, close - open - 1);
    // The offset after '+' is dropped: "f(_Z3foov+0x1f) [0x4]" gives _Z3foov, which demangles to
    // "foo()".
    fn = fn.substr(0, fn.find('+'));
    if (!fn.empty()) {
      method = demangle(fn.c_str());
      std::string bare = method.substr(0, method.find('('));
      // The class is whatever comes before the last "::" ahead of the argument list:
      // "ns::A::run(int)" gives "ns::A".
      auto sep = bare.rfind("::");
      if (sep != std::string::npos) cls = bare.substr(0, sep);
    } else {
      // When there is no function name, the bracketed address becomes the method.
      auto lb = raw.find('[', close);
      auto rb = raw.find(']', lb == std::string::npos ? 0 : lb);
      if (lb != std::string::npos && rb != std::string::npos) method = raw.substr(lb + 1, rb - lb - 1);
    }
  }
  if (!cls.empty()) f["className"] = cls;
  if (!file.empty()) f["fileName"] = file;
  if (!method.empty()) f["methodName"] = method;
  // A frame with no field set would be null, so it is sent as an empty object instead.
  return f.is_null() ? ojson::object() : f;
}

int processorCount() {
  cpu_set_t set;
  // The affinity mask counts only the CPUs this process may run on; the online count is the
  // fallback.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

const char* signalText(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "fatal signal SIGSEGV: segmentation violation";
    case SIGBUS:
      return "fatal signal SIGBUS: bus error";
    case SIGFPE:
      return "fatal signal SIGFPE: floating-point exception";
    case SIGILL:
      return "fatal signal SIGILL: illegal instruction";
    case SIGABRT:
      return "fatal signal SIGABRT: aborted";
    default:
      return "fatal signal";
  }
}

void crashSignalHandler(int sig, siginfo_t*, void*) {
  size_t idx = 0;
  while (idx < std::size(kSignals) && kSignals[idx] != sig) ++idx;
  // A report needs an armed region, no exception already reported on this thread and no earlier
  // signal report anywhere; the exchange claims the one report.
  const bool report = !tArmed.empty() && !tExceptionReported && !gSignalReporting.exchange(true);
  if (report) {
    // A watchdog: should reporting hang (a lock held by the failed code), the
    // alarm's default action still ends the process.
    alarm(static_cast<unsigned>(gTimeoutMs.load() / 1000 + 2));
    CrashFailure f;
    f.hasError = true;
    f.message = signalText(sig);
    // Skipping two frames drops currentStack and this handler from the trace.
    f.stack = currentStack(2);
    CrashReport(tArmed.back(), f);
  }
  // Continue as the failure would have: the previous action, else the default.
  if (idx < std::size(kSignals) && (gOldActions[idx].sa_flags & SA_SIGINFO) == 0 &&
      gOldActions[idx].sa_handler != SIG_IGN) {
    sigaction(sig, &gOldActions[idx], nullptr);
  } else {
    signal(sig, SIG_DFL);
  }
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  // The signal stays blocked while its handler runs; unblocking it lets raise deliver it at once
  // to the restored action.
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
}

void installHandlers() {
  std::call_once(gInstallOnce, [] {
    // backtrace readies its unwinder on first use; that is done now (beside the
    // start-up), not in a handler. (The device identity is not computed here:
    // every process, the deep-decode workers included, arms the reporter, and
    // most never need it.)
    WarmUnwinderInBackground();
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction sa {};
      sa.sa_sigaction = crashSignalHandler;
      // SA_ONSTACK runs the handler on the thread's alternate stack when one exists, so an
      // overflowed stack can still be reported.
      sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, &gOldActions[i]);
    }
  });
}

void arm(const std::string& name) {
  installHandlers();
  // Only the outermost arm on a thread installs an alternate stack. If malloc or sigaltstack
  // fails, the thread reports on its normal stack.
  if (tArmed.empty() && !tAltStack) {
    tAltStack = std::malloc(kAltStackSize);
    if (tAltStack) {
      stack_t ss{};
      ss.ss_sp = tAltStack;
      ss.ss_size = kAltStackSize;
      ss.ss_flags = 0;
      if (sigaltstack(&ss, &tOldAltStack) != 0) {
        std::free(tAltStack);
        tAltStack = nullptr;
      }
    }
  }
  tArmed.push_back(name);
}

void disarm() {
  if (!tArmed.empty()) tArmed.pop_back();
  // The alternate stack is removed only when the last region is disarmed; a disarm with nothing
  // armed does nothing.
  if (tArmed.empty() && tAltStack) {
    sigaltstack(&tOldAltStack, nullptr);
    std::free(tAltStack);
    tAltStack = nullptr;
  }
}

std::string occurredOn() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

void SetCrashConfig(const CrashConfig& cfg) {
  std::lock_guard<std::mutex> lk(gCfgMu);
  gCfg = cfg;
  gCfgSet = true;
}

CrashConfig GetCrashConfig() {
  std::lock_guard<std::mutex> lk(gCfgMu);
  // Without a call to SetCrashConfig, the first call fills in only Domain from ApiEndpoint, and
  // later calls return that same value.
  if (!gCfgSet) {
    gCfg.Domain = ApiEndpoint();
    gCfgSet = true;
  }
  return gCfg;
}

void SetCrashReportTimeout(std::chrono::milliseconds t) { gTimeoutMs = t.count(); }

std::string BuildCrashRecord(const CrashFailure& f, const std::string& customData, const CrashConfig& cfg) {
  ojson details;
  char host[256] = {0};
  // A host name that is empty or cannot be read is sent as "not available".
  details["machineName"] = gethostname(host, sizeof host - 1) == 0 && host[0] ? std::string(host) : "not available";
  ojson client = ojson::object();
  // With no configured name the device identity is used, which computes it if this is the first
  // time it is needed.
  client["name"] = cfg.Name.empty() ? GetDeviceMID() : cfg.Name;
  if (!cfg.Version.empty()) client["version"] = cfg.Version;
  details["client"] = client;
  ojson error = ojson::object();
  if (f.hasError) {
    if (!f.message.empty()) error["message"] = f.message;
    if (!f.className.empty()) error["className"] = f.className;
    if (!f.stack.empty()) {
      ojson frames = ojson::array();
      for (const auto& fr : f.stack) frames.push_back(frameJson(fr));
      error["stackTrace"] = frames;
    }
  }
  details["error"] = error;
  ojson env;
  env["processorCount"] = processorCount();
  env["osVersion"] = "linux";
  env["architecture"] = "amd64";
  details["environment"] = env;
  if (!customData.empty()) details["userCustomData"] = customData;
  ojson rec;
  rec["occurredOn"] = occurredOn();
  rec["details"] = details;
  return JsonDump(rec);
}

void CrashReport(const std::string& customData, const CrashFailure& f) {
  CrashConfig cfg = GetCrashConfig();
  // With no endpoint, nothing is sent.
  if (cfg.Domain.empty()) return;
  std::string body = cloud::EncodeEvent(cloud::Event{cfg.Version, BuildCrashRecord(f, customData, cfg), "crash"});
  std::string mid = GetDeviceMID();
  std::string t = std::to_string(std::time(nullptr));
  http::Request req;
  req.method = "POST";
  req.url = cfg.Domain + "/v2/heartbeat?mid=" + mid + "&uid=" + kCloudUid + "&t=" + t +
            "&hash=" + GenSignature(settings::kSignHeartbeat, mid, t, kCloudUid, body);
  // Unlike Cloud's requests, the crash body is sent as plain JSON, not gzipped.
  req.headers.emplace("Content-Type", "application/json");
  req.body = std::move(body);
  req.timeout = std::chrono::milliseconds(gTimeoutMs.load());
  (void)http::Do(req);  // the answer's content and status are of no interest
}

CrashFailure DescribeException(std::exception_ptr e) {
  CrashFailure f;
  // A null pointer gives hasError false, so the record's error object stays empty.
  if (!e) return f;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    f.hasError = true;
    f.message = ex.what();
    f.className = demangle(typeid(ex).name());
  } catch (const std::string& s) {
    f.message = s;
  } catch (const char* s) {
    f.message = s ? s : "";
  } catch (...) {
  }
  return f;
}

void RunArmed(const std::string& name, const std::function<void()>& body) {
  arm(name);
  try {
    if (gCrashTestHook) gCrashTestHook(name);
    body();
  } catch (...) {
    auto e = std::current_exception();
    CrashFailure f = DescribeException(e);
    // Only std::exception failures get a stack, and it is taken in the catch handler, not at the
    // throw.
    if (f.hasError) f.stack = currentStack(2);
    CrashReport(name, f);
    // It is never cleared, so no later signal on this thread is reported either.
    tExceptionReported = true;
    // The region is disarmed before the re-throw, so its name does not outlive the call.
    disarm();
    std::rethrow_exception(e);
  }
  disarm();
}

// The guard arms the region for its lifetime. Only signals are reported; an exception leaving its
// scope is not.
CrashGuard::CrashGuard(std::string name) { arm(name); }
CrashGuard::~CrashGuard() { disarm(); }

}  // namespace qz
