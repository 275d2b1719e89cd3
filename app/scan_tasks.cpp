#include "app/scan_tasks.h"

#include "app/console.h"
#include "app/i18n.h"
#include "cloud/crash.h"
#include "common/log.h"

namespace qz {

namespace {
void joinIfRunning(std::thread& t) {
  if (t.joinable()) t.join();
}
}  // namespace

ScanTasks::~ScanTasks() {
  joinIfRunning(percent_);
  joinIfRunning(output_);
  if (!completed_.load()) complete();  // a render task must not wait for a completion that never comes
  joinIfRunning(render_);
  joinIfRunning(scan_);
}

void ScanTasks::StartScanning() {
  start_ = std::chrono::steady_clock::now();
  render_ = std::thread([this] { RunArmed("scan render", [this] { render(); }); });
  scan_ = std::thread([this] {
    RunArmed("scan", [this] {
      LogDebug("[main:scan.scan] start");
      session_.Scan();
      session_.Close();
      LogDebug("[main:scan.scan] stop");
    });
  });
}

void ScanTasks::StartCollecting() {
  LogDebug("run wait percent");
  percent_ = std::thread([this] { percent(); });
  output_ = std::thread([this] { output(); });
}

void ScanTasks::WaitCollected() {
  joinIfRunning(percent_);
  joinIfRunning(output_);
  // The percent task has set the completion flag, so the render task draws its
  // last progress line and ends. Waiting for it before anything else is printed
  // keeps that line from landing after a log line or inside the table.
  joinIfRunning(render_);
}

void ScanTasks::JoinScan() { joinIfRunning(scan_); }

void ScanTasks::complete() {
  {
    std::lock_guard<std::mutex> lk(wakeMu_);
    completed_ = true;
  }
  wake_.notify_all();
}

void ScanTasks::render() {
  LogDebug("[main:scan.render] start");
  ProgressRenderer progress;
  for (;;) {
    int64_t planned = session_.FileCount();
    int64_t processed = session_.ProcessCount();
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    bool finished = completed_.load();
    LogDebug(Sprintf(
        "[main.scan.render] planned(%d), processed(%d), elapsed(%v), finished(%v)",
        {std::to_string(planned), std::to_string(processed), GoDuration(elapsed), finished ? "true" : "false"}));
    if (planned != 0) PrintRaw(progress.Next(planned, processed, elapsed));
    if (finished) break;
    // Once a second; the completion wakes it at once for the final line.
    std::unique_lock<std::mutex> lk(wakeMu_);
    wake_.wait_for(lk, std::chrono::seconds(1), [&] { return completed_.load(); });
  }
  LogDebug("[main:scan.render] stop");
}

void ScanTasks::percent() {
  LogDebug("[main:scan.percent] start");
  while (auto v = session_.Percent().Pop()) {
    LogDebug("recv percent " + std::to_string(*v) + " true");
    if (*v >= 100) {
      if (!completed_.load()) {
        LogDebug("recv percent, uniprogress before Stoped ");
        complete();
        LogDebug("recv percent, uniprogressStoped ");
      }
    } else {
      LogDebug("recv percent " + std::to_string(*v));
    }
  }
  // A queue closed without its final 100 must not leave the render task waiting forever.
  if (!completed_.load()) complete();
  LogDebug("[main:scan.percent] stop");
}

void ScanTasks::output() {
  LogDebug("[main:scan.output] start");
  while (auto r = session_.Output().Pop()) {
    if (*r) store_(**r);
  }
  LogDebug("[main:scan.output] stop");
}

}  // namespace qz
