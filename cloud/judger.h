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

#include "engine/judger_base.h"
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

class NCloud : public JudgerBase {
 public:
  // Starts the batching and upload tasks over `api`. `rpt` must outlive Close.
  // `period` is the batch timer (5 seconds; tests may shorten it).
  NCloud(const NCloudOption& opt, ScanRpt& rpt, std::shared_ptr<CloudAPI> api,
         std::chrono::milliseconds period = std::chrono::seconds(5));
  ~NCloud() override;

  // Closes the input, waits for the batching task, then for the upload task.
  void Close() override;

  std::shared_ptr<CloudAPI> API() const { return cloudApi_; }

 private:
  // The batching task: collects verdicts, sends a batch when it is full or
  // the timer runs out.
  void loop() override;
  // Sends what is left and ends the upload queue.
  void finish() override;
  void uploadLoop();
  void addResult(ResultPtr r);
  void processByScan();
  // Applies the service's answer `R` for one verdict, then counts and passes it on.
  void judgeAnswer(ResultPtr& r, const cloud::ScanRespItem& item, int64_t uploadCap);

  ResultQueue deepCh_;
  int64_t deepCount_ = 0;
  std::shared_ptr<CloudAPI> cloudApi_;
  std::vector<ResultPtr> pSrfBuf_;
  NCloudOption opt_;
  int64_t fidx_ = 0;
  std::chrono::milliseconds period_;
  std::thread uploadTask_;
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
