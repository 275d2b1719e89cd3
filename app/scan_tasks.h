// The four tasks of a running scan, beside the command's own thread:
//   scan     walks, scans and judges (ScanSession::Scan), then closes the session;
//   render   draws the progress line once a second until the scan is complete;
//   percent  takes the progress percentages and marks completion at 100;
//   output   stores each judged verdict.
// One ScanTasks object starts them and joins them; its destructor joins
// whatever is still running, so no task outlives the command.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/scan.h"

namespace qz {

class ScanTasks {
 public:
  using StoreFn = std::function<void(const ScanResult&)>;
  // `store` is called on the output task for every judged verdict.
  ScanTasks(ScanSession& session, StoreFn store) : session_(session), store_(std::move(store)) {}
  ~ScanTasks();
  ScanTasks(const ScanTasks&) = delete;
  ScanTasks& operator=(const ScanTasks&) = delete;

  // Starts the render and scan tasks.
  void StartScanning();
  // Starts the percent and output tasks.
  void StartCollecting();
  // Waits until every verdict is stored and the progress line is final
  // (joins percent, output, then render).
  void WaitCollected();
  // Waits for the scan task (the session is closed by then).
  void JoinScan();

 private:
  void render();
  void percent();
  void output();
  void complete();

  ScanSession& session_;
  StoreFn store_;
  std::chrono::steady_clock::time_point start_;
  // The completion flag: set by the percent task, read by the render task.
  std::atomic<bool> completed_{false};
  std::mutex wakeMu_;
  std::condition_variable wake_;
  std::thread render_, scan_, percent_, output_;
};

}  // namespace qz
