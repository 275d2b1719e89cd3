// "qz update": replaces the running executable by the newest release.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/console.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "app/self_update.h"
#include "app/version_check.h"
#include "cloud/crash.h"

namespace qz {

namespace {

// Turns |, /, -, \ every 100 ms while the update runs (on a terminal only).
class UpdateSpinner {
 public:
  void Start() {
    if (isatty(1) != 1) return;
    running_ = true;
    th_ = std::thread([this] {
      const char frames[] = {'|', '/', '-', '\\'};
      for (size_t i = 0; running_; ++i) {
        std::string s = i == 0 ? std::string(1, frames[0]) : std::string("\b") + frames[i % 4];
        fwrite(s.data(), 1, s.size(), stdout);
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  void Stop() {
    // exchange lets only the first call join and print, so the destructor's call after an explicit
    // Stop returns at once.
    if (!running_.exchange(false)) return;
    th_.join();
    fputs("\b\b\n", stdout);
    fflush(stdout);
  }
  ~UpdateSpinner() { Stop(); }

 private:
  std::atomic<bool> running_{false};
  std::thread th_;
};

class UpdateCmd : public Command {
 public:
  std::string Name() const override { return "update"; }
  std::string Synopsis() const override { return T("update this app"); }
  std::string Usage() const override { return T("update :\n  update this app\n"); }
  void SetFlags(FlagSet&) override {}

  int Execute(const ContextPtr&, FlagSet&) override {
    // Starts as a failure, so the command reports failure unless run() returns a status.
    int status = kExitFailure;
    RunArmed("UpdateCmd::Excute", [&] { status = run(); });
    return status;
  }

 private:
  int run() {
    auto newest = checkNewVersion();
    if (!newest.ok()) {
      PrintColor(Color::Red, "[!] " + newest.err.Text());
      return kExitFailure;
    }
    // Equal or older releases count as up to date, and the executable is not touched.
    if (!IsNewerVersion(newest.value, AppVersion())) {
      PrintColor(Color::Green, T("[*] your version is newest"));
      return kExitSuccess;
    }

    UpdateSettings s;
    s.baseURL = UpdateBaseURL();
    s.currentVersion = AppVersion();
    s.name = AppName();
    auto exe = ExecutablePath();
    if (!exe.ok()) {
      PrintColor(Color::Red, Sprintf(T("[*] update failed ERROR: %v"), {exe.err.Text()}));
      return kExitFailure;
    }
    s.exePath = exe.value;

    UpdateSpinner spin;
    spin.Start();
    Result<std::string> res;
    // Waits at once for the worker; res is read only after join, and the spinner draws on its own
    // thread meanwhile.
    std::thread worker([&] { RunArmed("updater", [&] { res = SelfUpdate(s); }); });
    worker.join();
    spin.Stop();

    if (!res.ok()) {
      PrintColor(Color::Red, Sprintf(T("[*] update failed ERROR: %v"), {res.err.Text()}));
      return kExitFailure;
    }
    PrintColor(Color::Green, Sprintf(T("[*] new version %v update successfully"), {res.value}));
    return kExitSuccess;
  }
};

}  // namespace

std::unique_ptr<Command> NewUpdateCmd() { return std::make_unique<UpdateCmd>(); }

}  // namespace qz
