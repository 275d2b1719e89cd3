/*
 * Batches scan verdicts on one task, sends each batch to the cloud service's Scan call, applies
 * the per-item answers and passes each verdict on, while a second task uploads the items the
 * service asks for. addResult fills pSrfBuf_ until it holds kCloudBatch entries or loop's timer
 * runs out, and processByScan then numbers the batch from the running fidx_ so answers can be
 * matched back by index. Items marked for deep checking go through deepCh_ to uploadLoop, which
 * returns once finish has closed that queue and it has drained. Close joins the upload thread
 * after JudgerBase::Close returns.
 */
#include "cloud/judger.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "build_settings.h"
#include "cloud/api.h"
#include "common/log.h"
#include "engine/decide.h"

namespace qz {

namespace {

// exchange(true) in processByScan lets exactly one failing caller see false and write the log line
// until ResetScanErrorLog clears it.
std::atomic<bool> gScanErrorLogged{false};

// Letter sent as the item's local result: black b, white w, suspicious g; any other type sends an
// empty string.
const char* resultLetter(RTYPE t) {
  switch (t) {
    case RTYPE_BLACK:
      return "b";
    case RTYPE_WHITE:
      return "w";
    case RTYPE_SUSP:
      return "g";
    default:
      return "";
  }
}

// Only the last extension counts, compared case-insensitively: "A.JAR" is Java, "a.jar.txt" is
// not.
bool javaFamily(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".jar" || ext == ".jsp" || ext == ".war" || ext == ".ear" || ext == ".java";
}

}  // namespace

// deepCh_ is bounded by UploadLimit, clamped so that a negative limit gives capacity 0. pSrfBuf_
// reserves a full batch so that filling it never reallocates.
NCloud::NCloud(const NCloudOption& opt, ScanRpt& rpt, std::shared_ptr<CloudAPI> api, std::chrono::milliseconds period)
    : JudgerBase(rpt),
      deepCh_(static_cast<size_t>(std::max<int64_t>(opt.UploadLimit, 0))),
      cloudApi_(std::move(api)),
      opt_(opt),
      period_(period) {
  pSrfBuf_.reserve(kCloudBatch);
  uploadTask_ = std::thread([this] { uploadLoop(); });
  startTask();
}

NCloud::~NCloud() { Close(); }

void NCloud::Close() {
  JudgerBase::Close();
  // The thread-id check stops Close from joining its own thread, which std::thread::join would
  // reject with an exception.
  if (uploadTask_.joinable() && uploadTask_.get_id() != std::this_thread::get_id()) uploadTask_.join();
}

// The timer restarts only on a time-out, not after a full-batch send. With a 5 s period, items
// arriving at 1 s and 3 s are sent together at 5 s.
void NCloud::loop() {
  auto deadline = std::chrono::steady_clock::now() + period_;
  for (;;) {
    bool timedOut = false;
    auto r = inCh.PopUntil(deadline, &timedOut);
    if (timedOut) {
      if (!pSrfBuf_.empty()) processByScan();
      deadline = std::chrono::steady_clock::now() + period_;
      continue;
    }
    if (!r) break;  // input closed and drained
    addResult(std::move(*r));
  }
}

void NCloud::finish() {
  if (!pSrfBuf_.empty()) processByScan();
  // Closing deepCh_ after the last flush lets uploadLoop's Pop come back empty once the queue
  // drains, which ends the upload thread.
  deepCh_.Close();
}

void NCloud::addResult(ResultPtr r) {
  if (!r) return;
  // White verdicts without an Ssdeep value are only counted and are never sent to the service.
  if (r->Type == RTYPE_WHITE && r->Ssdeep.empty()) {
    ++p.WhiteCount;
    return;
  }
  pSrfBuf_.push_back(std::move(r));
  if (pSrfBuf_.size() >= kCloudBatch) processByScan();
}

void NCloud::processByScan() {
  std::vector<cloud::ScanReqItem> items;
  items.reserve(pSrfBuf_.size());
  // fidx_ keeps counting across batches. After one full batch the next batch has first = 512, so
  // an answer for index 513 maps to pos 1.
  const int64_t first = fidx_;
  for (const auto& r : pSrfBuf_) {
    cloud::ScanReqItem it;
    it.index = fidx_++;
    it.md5 = r->MD5;
    it.rule = r->Rule;
    it.size = r->Size;
    it.result = resultLetter(r->Type);
    it.name = r->FileName;
    it.ssdeep = r->Ssdeep;
    items.push_back(std::move(it));
  }

  auto ans = cloudApi_->Scan(items);
  // On failure each buffered verdict is passed on and the buffer is emptied, so nothing is resent
  // with the next batch.
  if (!ans.ok()) {
    if (!gScanErrorLogged.exchange(true)) StdLog("\ncloud scan error:", ans.err.Text());
    for (auto& r : pSrfBuf_) countAndPass(std::move(r), true);
    pSrfBuf_.clear();
    return;
  }

  // The smaller of the fixed cap and the option: UploadLimit 20 gives 20, and 500 gives 128.
  // deepCount_ lives as long as the judger, so the cap spans all batches.
  const int64_t uploadCap = std::min<int64_t>(kCloudUploadCap, opt_.UploadLimit);
  std::vector<bool> answered(pSrfBuf_.size(), false);
  for (const auto& item : ans.value) {
    // Answers whose index falls outside this batch are ignored.
    if (item.index < first || item.index >= first + static_cast<int64_t>(pSrfBuf_.size())) continue;
    const size_t pos = static_cast<size_t>(item.index - first);
    // An index answered twice is judged once: its result has been passed on already.
    if (answered[pos]) continue;
    answered[pos] = true;
    judgeAnswer(pSrfBuf_[pos], item, uploadCap);
  }

  // Results the answer left out keep their local verdicts, as after a failed
  // batch: a partial answer must not make local findings vanish.
  for (size_t i = 0; i < pSrfBuf_.size(); ++i) {
    if (!answered[i]) countAndPass(std::move(pSrfBuf_[i]), true);
  }
  pSrfBuf_.clear();
}

void NCloud::judgeAnswer(ResultPtr& r, const cloud::ScanRespItem& item, int64_t uploadCap) {
  const std::string& R = item.result;
  // b wins over w, so an answer "bw" lists the item as black, and an answer with neither letter
  // passes 0.
  const char listed = R.find('b') != std::string::npos ? 'b' : R.find('w') != std::string::npos ? 'w' : 0;
  ApplyListVerdict(*r, listed, ListSource::kCloud, p);
  if (listed == 'b') {
    if (!r->Decoder.empty()) ReplaceFirst(r->Description, r->Decoder, "变形" + r->Decoder);
    if (r->Description.empty()) r->Description = item.catagory;
  }
  if (R.find('n') != std::string::npos) {
    ++p.MatchCount;
    if (deepCount_ < uploadCap) {
      // A copy is queued, so the original can still be passed on below.
      deepCh_.TryPush(std::make_unique<ScanResult>(*r));
      ++deepCount_;
    }
  }
  // A PHP-language suspicion in a Java file is dropped uncounted.
  if (r->Type == RTYPE_SUSP && javaFamily(r->FileName) && r->Lang == "php") return;
  countAndPass(std::move(r), false);
}

void NCloud::uploadLoop() {
  // Null entries are skipped. Each DeepCheck call blocks only this upload thread, never the
  // batching task.
  while (auto r = deepCh_.Pop()) {
    if (*r) cloudApi_->DeepCheck((*r)->FileName, (*r)->MD5);
  }
}

// The status check runs before any thread starts, so a failing service yields an error and no
// judger.
Result<std::unique_ptr<NCloud>> NewCloudJudgerWith(const NCloudOption& opt, ScanRpt& rpt, std::shared_ptr<CloudAPI> api,
                                                   std::chrono::milliseconds period) {
  auto st = api->GetServerStatus();
  if (!st.ok()) {
    StdLogLine("[webshell.cloud.NewCloudJudger] get cloud status error " + st.err.Text());
    return st.err;
  }
  return std::make_unique<NCloud>(opt, rpt, std::move(api), period);
}

Result<std::unique_ptr<NCloud>> NewCloudJudger(const NCloudOption& opt, ScanRpt& rpt) {
  return NewCloudJudgerWith(opt, rpt, NewCloudApi(opt.Cache, opt.API));
}

void cloud::ResetScanErrorLog() { gScanErrorLogged = false; }

CloudJudgerFactory MakeCloudJudgerFactory() {
  return [](ScanRpt& rpt, const CloudJudgerOptions& o) -> Result<CloudJudgerBundle> {
    NCloudOption opt;
    // The run-time override wins over whatever the session was given.
    opt.API = std::getenv("QZ_API_ENDPOINT") ? ApiEndpoint() : (o.API.empty() ? ApiEndpoint() : o.API);
    opt.Cache = o.Cache;
    opt.UploadLimit = o.UploadLimit;
    auto j = NewCloudJudger(opt, rpt);
    if (!j.ok()) return j.err;
    CloudJudgerBundle b;
    // API() is read before the judger is moved into the bundle.
    b.api = j.value->API();
    b.judger = std::move(j.value);
    return b;
  };
}

}  // namespace qz
