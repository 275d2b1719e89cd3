// The scan session as the scan command holds it: count the files of some
// folders (PreScan), scan and judge them (Scan) while another task takes the
// judged verdicts from Output and the progress from Percent, then read the
// Summary, maybe Report it to the cloud service, and Close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/queue.h"
#include "engine/verdict.h"

namespace qz {

class ScanSession {
 public:
  virtual ~ScanSession() = default;
  // Releases the cloud client, if any, and waits until Scan has finished
  // (returns at once when Scan never started).
  virtual void Close() = 0;
  // Files planned: counted by PreScan, raised during Scan if more are met.
  virtual int64_t FileCount() const = 0;
  // The judged verdicts; closed after the last one.
  virtual ResultQueue& Output() = 0;
  // Whole percentages, strictly increasing, below 100 while scanning, then 100; then closed.
  virtual BoundedQueue<int>& Percent() = 0;
  // Checks the scan roots and counts their regular files.
  virtual void PreScan(const std::vector<std::string>& folders) = 0;
  // Files processed so far (scanned or skipped by extension).
  virtual int64_t ProcessCount() const = 0;
  // Sends an event through the cloud client; ErrCloudInvalid() without one.
  virtual Error Report(const std::string& kind, const std::string& data, const std::string& version) = 0;
  // Walks the kept roots, scans and judges every file; returns when all are judged.
  virtual void Scan() = 0;
  // A copy of the summary; final once Output and Percent are both closed.
  virtual ScanRpt Summary() const = 0;
  // Asks a running (or not yet started) Scan to stop soon: files not scanned
  // yet are passed over, a file being scanned is finished, and every verdict
  // made so far is still judged and delivered on Output before the queues
  // close as usual. Safe to call from any thread, more than once.
  virtual void Cancel() {}
};

// The session interface under its short name.
using Scan = ScanSession;

}  // namespace qz
