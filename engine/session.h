// The scan session: one run of the engine over a set of folders. It counts
// the files (PreScan), walks and scans them (Scan), feeds every verdict to its
// judging stage and reports progress as percentages. Files may be scanned on
// several threads; verdicts, counters and progress still advance in the
// walk's order, exactly as when they are scanned one after another.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "engine/options.h"
#include "engine/scan.h"
#include "engine/scan_state.h"
#include "engine/seams.h"
#include "engine/walk.h"
#include "engine/yara_scanner.h"

namespace qz {

// Most scanning threads a session starts.
inline constexpr int kMaxScanThreads = 32;
// The number of scanning threads: QZ_SCAN_THREADS when it is a whole number
// from 1 up (at most kMaxScanThreads), else the number of online processors.
int ScanThreadsFromEnv();

class NScan : public ScanSession {
 public:
  NScan(std::shared_ptr<YaraScanner> yars, ScanOption& opt);
  ~NScan() override;

  void Close() override;
  int64_t FileCount() const override { return fileCount.load(); }
  ResultQueue& Output() override { return bwJudger->Output(); }
  BoundedQueue<int>& Percent() override { return percentChan; }
  void PreScan(const std::vector<std::string>& folders) override;
  int64_t ProcessCount() const override { return processCount.load(); }
  Error Report(const std::string& kind, const std::string& data, const std::string& version) override;
  void Scan() override;
  void Cancel() override { cancelled_.store(true); }
  ScanRpt Summary() const override { return rpt; }
  // Files larger than the scan limit met so far (matched by head and tail only).
  int64_t OversizedCount() const { return oversized_.load(); }

  // The scan roots kept by PreScan, as the caller gave them.
  const std::vector<std::string>& Dirs() const { return dirs; }
  // Where the program was started from (directory of argument 0); PreScan
  // leaves out roots below it. Read from the process table unless set.
  void SetProgramDir(std::string dir) { programDir_ = std::move(dir); }
  // Scanning threads for Scan (1: every file is scanned in Scan's own task).
  // Set from QZ_SCAN_THREADS by NewScan; must be set before Scan.
  void SetScanThreads(int n) { threads_ = std::clamp(n, 1, kMaxScanThreads); }
  int ScanThreads() const { return threads_; }

 private:
  friend class NScanner;
  // Opens a walked file; a verdict (white) when it is refused, else none.
  std::unique_ptr<ScanResult> openWalked(const WalkEntry& e, ScannedFile& f);
  void scanSequential();
  // Scans on `workers` (one thread each); false when fewer than two could be made.
  bool scanParallel(std::vector<std::unique_ptr<YaraScanner>>& workers);
  // One walked file done, in walk order: its verdict (none for a file skipped
  // by extension) goes to the judging stage, the counters and the progress
  // advance. A verdict the scanner just gave for `path`, read while the file
  // had identity `id`, is first remembered in the state file.
  void advance(std::unique_ptr<ScanResult> verdict, const std::string* path = nullptr,
               const FileIdentity* id = nullptr);
  // Incremental scans: opens the state file the options name (a scan goes on
  // without one that cannot be opened), and the stored verdict of a walked
  // file whose identity is unchanged. `id` receives the identity.
  void openState();
  std::unique_ptr<ScanResult> reuse(const std::string& path, const struct stat& st, FileIdentity& id);
  // The options of this session and its scanner that change verdicts, as text.
  std::string verdictOptions() const;
  void finish();

  ScanRpt rpt;  // written by the judging stage while the scan runs
  ScanOption& opt;
  std::vector<std::string> dirs;
  std::atomic<int64_t> fileCount{0};
  std::atomic<int64_t> processCount{0};
  std::atomic<int64_t> oversized_{0};   // files over the scanner's MaxScanSize
  std::atomic<bool> cancelled_{false};  // Cancel was called: no further file is scanned
  std::shared_ptr<YaraScanner> yars;
  std::shared_ptr<CloudAPI> cloudapi;
  BoundedQueue<int> percentChan{100};
  std::unique_ptr<Judger> bwJudger;
  std::unique_ptr<ScanState> state_;  // none: every file is read

  // The stop signal and the session's phase.
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool stopped_ = false;
  bool cloudReleased_ = false;
  std::string programDir_;
  int threads_ = 1;
  int lastPercent_ = 0;  // the last value put into percentChan
};

}  // namespace qz
