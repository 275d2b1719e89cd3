// The cloud judging stage of a scan session.
//
// Verdicts are collected in batches of up to 512 and sent to the service at
// the latest every 5 seconds; the service may confirm or overturn each one,
// and files it does not know (up to 128 per judger) are uploaded by a second
// task. A failing service leaves every verdict as it was.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/seams.h"
#include "engine/verdict.h"

namespace qz {

struct NCloudOption {
  std::string API;
  std::string Cache;
  int64_t UploadLimit = 128;
};

constexpr size_t kCloudBatch = 512;
constexpr int64_t kCloudUploadCap = 128;

class NCloud : public Judger {
 public:
  // Starts the batching and upload tasks over `api`. `rpt` must outlive Close.
  // `period` is the batch timer (5 seconds; tests may shorten it).
  NCloud(const NCloudOption& opt, ScanRpt& rpt, std::shared_ptr<CloudAPI> api,
         std::chrono::milliseconds period = std::chrono::seconds(5));
  ~NCloud() override;

  void Close() override;
  ResultQueue& Input() override { return inCh_; }
  ResultQueue& Output() override { return outCh_; }

  std::shared_ptr<CloudAPI> API() const { return cloudApi_; }

 private:
  void batchLoop();
  void uploadLoop();
  void addResult(ResultPtr r);
  void processByScan();

  ResultQueue inCh_{256};
  ResultQueue outCh_{256};
  ResultQueue deepCh_;
  int64_t deepCount_ = 0;
  std::shared_ptr<CloudAPI> cloudApi_;
  std::vector<ResultPtr> pSrfBuf_;
  NCloudOption opt_;
  int64_t fidx_ = 0;
  ScanRpt& p_;
  std::chrono::milliseconds period_;
  std::thread batchTask_, uploadTask_;
  std::atomic<bool> closed_{false};
};

// NewCloudJudger: asks the service for its status and starts the judger, or
// logs "[webshell.cloud.NewCloudJudger] get cloud status error …" and fails.
Result<std::unique_ptr<NCloud>> NewCloudJudger(const NCloudOption& opt, ScanRpt& rpt);
// The same over a given client (tests).
Result<std::unique_ptr<NCloud>> NewCloudJudgerWith(const NCloudOption& opt, ScanRpt& rpt, std::shared_ptr<CloudAPI> api,
                                                   std::chrono::milliseconds period = std::chrono::seconds(5));

// The factory a scan session is handed. An empty options API takes the
// endpoint in use (ApiEndpoint()); an empty endpoint fails at once.
CloudJudgerFactory MakeCloudJudgerFactory();

namespace cloud {
// The "cloud scan error:" line is written once per process; tests re-arm it.
void ResetScanErrorLog();
}  // namespace cloud

}  // namespace qz
