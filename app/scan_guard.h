// Guards of a scan run: one scan per result folder, and interrupts that end
// a scan in order instead of killing it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/error.h"

namespace qz {

// An exclusive lock on a folder that receives results (data.db, result.csv),
// held from Acquire until the object is destroyed or the process ends. It is
// an flock on the file ".qz.lock" in that folder, which is never removed (a
// lock on a file that is removed and made again would not exclude anyone).
// The lock file holds the process id of the holder, for the message of the
// scan that is turned away.
class FolderLock {
 public:
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock without waiting. When another process holds it, `busy` is
  // set and the error says so, naming the folder and, where known, that
  // process; any other error (no such folder, no write access) leaves `busy`
  // false.
  static Result<std::unique_ptr<FolderLock>> Acquire(const std::string& dir, bool& busy);

  static constexpr const char* kFileName = ".qz.lock";

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// Turns SIGINT and SIGTERM into one call of `onSignal` on a thread of its own,
// so the scan can stop in order (the handler may take locks and log). Must be
// made before the command starts any other thread: it blocks both signals in
// the calling thread, and threads started afterwards (and programs they start)
// inherit that. A second signal ends the process at once with the usual
// status of that signal. The destructor restores the signal mask.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void(int sig)> onSignal);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The first signal received (0: none yet).
  int Signal() const { return signal_.load(); }

 private:
  void run();
  std::function<void(int)> onSignal_;
  std::atomic<int> signal_{0};
  std::atomic<bool> stop_{false};
  std::thread th_;
};

// "SIGINT", "SIGTERM" or "signal N".
std::string SignalName(int sig);

}  // namespace qz
