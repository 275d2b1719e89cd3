// PhpDeepClient: the scanner-side deep PHP decoder.
//
// The client starts a fixed number of worker processes (copies of this
// executable in worker mode) and hands each decode request to a free one over
// its pipes. A worker serves one request at a time; a request that has no
// answer within the time-out `to`, or whose exchange fails, costs the worker
// its life: it is killed and a fresh one takes its place.
//
// Every worker has pipes of its own, opened close-on-exec, so nothing of a
// killed worker can reach its successor or another worker. Workers get
// PR_SET_PDEATHSIG(SIGKILL) and so die with the scanner. A worker tells the
// client on a separate status pipe that it is ready (or why it refuses to
// serve); a worker that cannot start fails the request at once, and a worker
// that cannot start for good (no sandbox, wrong executable) disables deep
// decoding with one warning: callers then get an error at once and match
// files as they are.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/queue.h"
#include "engine/seams.h"
#include "engine/verdict.h"

namespace qz {

// Environment variable naming the descriptor on which a worker reports its
// start-up ("R" when ready, "F" and a reason when it refuses to serve).
inline constexpr const char* kWorkerStatusEnv = "QZ_PHPDEEP_STATUS_FD";
// Largest response payload the client accepts (the worker caps its capture at the same size).
inline constexpr size_t kMaxDeepOutput = 16u << 20;

// The worker count from QZ_PHPDEEP_BATCH: the decimal integer at the start of
// its value, 0 when unset or not a number (Run raises it to 1), at most 1024.
int PhpDeepBatchFromEnv();

class PhpDeepClient : public Decoder {
 public:
  // `to` bounds one request. `exe` is the worker executable; empty means this
  // executable (/proc/self/exe). `lang` is passed to the workers as QZ_LANG
  // (empty: the environment is passed as it is).
  explicit PhpDeepClient(std::chrono::milliseconds to = std::chrono::seconds(3), std::string exe = "",
                         std::string lang = "");
  ~PhpDeepClient() override;

  // Starts max(count, 1) worker tasks, each with its own worker process started
  // with `args`, and returns when all of them have ended (after Destroy).
  void Run(int count, std::vector<std::string> args);

  // Reads the file at `path` here (OpenScannedPath) and hands the worker its bytes.
  Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override;
  PendingDecode BeginDecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override;
  // Hands the request (the file's name and bytes) to a free worker task and
  // returns; the outcome follows. The worker never opens a file.
  PendingDecode BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string source,
                                  Writer& w) override;
  Error DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) override;
  // Closes the request queue and waits until every worker task has killed its
  // worker and ended. Safe to call more than once.
  void Destroy() override;
  void Stop() { Destroy(); }
  std::string Name() const override { return "phpdeep-client"; }

  // Runs Run(count, args) on a task owned by the client (joined by Destroy).
  void Start(int count, std::vector<std::string> args);

  // For tests and diagnostics: worker processes started so far, and the ids of
  // the live ones.
  int StartedWorkers() const { return started_.load(); }
  std::vector<pid_t> LiveWorkers() const;
  // Why deep decoding is disabled ("" while it works).
  std::string DisabledReason() const;

 private:
  struct request;
  struct worker;

  PendingDecode submit(const ContextPtr& ctx, uint32_t type, std::string payload, Writer& w);
  // The error of a request made after deep decoding was given up.
  Error unavailable() const;
  void workerTask(const std::vector<std::string>& args);
  Error startWorker(worker& wk, const std::vector<std::string>& args);
  void killWorker(worker& wk);
  // Makes the pipes and forks the worker process; `wk` holds it on success.
  Error spawnWorker(worker& wk, const std::vector<std::string>& args, int& statusFd);
  // Waits for the worker's word on its status pipe (closed on return).
  Error awaitReady(worker& wk, int statusFd, bool& permanent);
  static bool idleWorkerUsable(const worker& wk);
  Error exchange(worker& wk, request& req, const ContextPtr& ctx);
  void noteStartFailure(const Error& e, bool permanent);

  BoundedQueue<std::shared_ptr<request>> reqCh_{0};
  const std::chrono::milliseconds to_;
  std::string exe_;       // the worker executable as shown (argument 0, messages)
  std::string execPath_;  // what is executed
  std::string lang_;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  bool running_ = false;
  std::thread runner_;
  std::vector<pid_t> live_;
  std::string disabled_;
  int startFailures_ = 0;
  std::atomic<int> started_{0};
  std::atomic<bool> disabledFlag_{false};
};

// The factory the scan session uses: a started client with opt.workers workers
// (QZ_PHPDEEP_BATCH when 0 or below) and opt.args; `lang` goes to the workers as QZ_LANG.
DeepClientFactory NewPhpDeepClientFactory(std::string lang = "");

}  // namespace qz
