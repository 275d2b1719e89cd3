#include "engine/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>

#include "common/file.h"
#include "common/log.h"
#include "engine/errors.h"
#include "engine/judger.h"

namespace qz {

// ---- session ----

namespace {

// Argument 0 of this process as it was invoked.
std::string invokedAs() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string arg0;
  std::getline(f, arg0, '\0');
  return arg0;
}

// A decimal integer as the whole text (sign allowed), else 0.
int parseWholeInt(const char* s) {
  if (!s || !*s) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (*end != '\0' || errno != 0 || std::isspace(static_cast<unsigned char>(*s)) || v > INT32_MAX || v < INT32_MIN)
    return 0;
  return static_cast<int>(v);
}

bool existsFollowing(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

NScan::NScan(std::shared_ptr<YaraScanner> y, ScanOption& o) : opt(o), yars(std::move(y)) {}

NScan::~NScan() {
  Close();
  if (bwJudger) bwJudger->Close();
}

void NScan::PreScan(const std::vector<std::string>& folders) {
  rpt.Matched.clear();
  rpt.BWMatched.clear();
  const std::string progDir = programDir_.empty() ? DirOfPath(invokedAs()) : programDir_;
  std::string wd;
  if (char* cwd = ::getcwd(nullptr, 0)) {  // any length
    wd = cwd;
    std::free(cwd);
  } else {
    StdLog("GET WORKDIR ERROR", ErrnoText("getwd", errno));
  }
  std::vector<std::string> kept;
  for (const std::string& f : folders) {
    const std::string abs = (!f.empty() && f[0] == '/') ? f : JoinPath(wd, f);
    if (SkipDirByName(f)) continue;
    if (abs.compare(0, progDir.size(), progDir) == 0) continue;
    if (!existsFollowing(abs)) continue;
    kept.push_back(f);
  }
  rpt.ScanStart = TimePoint::Now();
  for (const std::string& d : kept) DoWalkDir(d, [this](const std::string&) { fileCount.fetch_add(1); });
  rpt.FileTotal = fileCount.load();
  dirs = std::move(kept);
}

namespace {

// Reorder window: at most this many walked files (scanned or waiting to be
// judged in order) are held at once; the walk waits when the window is full.
constexpr size_t kReorderWindow = 256;

}  // namespace

int ScanThreadsFromEnv() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const int fallback = static_cast<int>(std::clamp<long>(online, 1, kMaxScanThreads));
  const char* v = std::getenv("QZ_SCAN_THREADS");
  if (!v || !*v) return fallback;
  const int n = parseWholeInt(v);
  if (n < 1) {
    StdLog("QZ_SCAN_THREADS:", QuoteText(v), "is not a whole number from 1 up; scanning with", fallback, "threads");
    return fallback;
  }
  return std::min(n, kMaxScanThreads);
}

void NScan::advance(std::unique_ptr<ScanResult> verdict) {
  if (verdict) bwJudger->Input().Push(std::move(verdict));
  const int64_t done = processCount.fetch_add(1) + 1;
  if (fileCount.load() < done) fileCount.store(done);
  const int pct = static_cast<int>(done * 100 / (fileCount.load() + 1));
  if (pct != lastPercent_) {
    percentChan.Push(pct);
    lastPercent_ = pct;
  }
}

void NScan::Scan() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (started_) return;  // Scan runs once; a closed session does not start
    started_ = true;
  }
  opt.mustBuild();
  bool done = false;
  if (threads_ > 1) {
    std::vector<std::unique_ptr<YaraScanner>> workers;
    for (int i = 0; i < threads_; ++i) {
      Result<std::unique_ptr<YaraScanner>> w = yars->NewWorker();
      if (!w.ok()) {
        StdLog("[scan] scanning thread not made:", w.err.Text());
        break;
      }
      workers.push_back(std::move(w.value));
    }
    done = scanParallel(workers);
  }
  if (!done) scanSequential();
  percentChan.Push(100);
  finish();
}

// Opens a walked file the one safe way (relative to its folder's descriptor,
// no link followed, no FIFO or device, the file the walk saw). A file that is
// refused is logged and never read: its verdict is white, like that of a file
// that vanished.
std::unique_ptr<ScanResult> NScan::openWalked(const WalkEntry& e, ScannedFile& f) {
  if (Error err = OpenScannedAt(e.dirFd, e.name, &e.st, e.path, f)) {
    StdLog("[scan] skipped:", err.Text());
    auto verdict = std::make_unique<ScanResult>();
    verdict->Type = RTYPE_WHITE;
    verdict->FileName = e.path;
    return verdict;
  }
  if (f.Size() > yars->MaxScanSize) oversized_.fetch_add(1);
  return nullptr;
}

void NScan::scanSequential() {
  for (const std::string& dir : dirs) {
    WalkFiles(dir, [&](const WalkEntry& e) {
      if (cancelled_.load()) return;  // the rest of the walk passes over its files
      const std::string ext = LowerText(FileExt(e.path));
      std::unique_ptr<ScanResult> verdict;
      if (!opt.SkipByExit(ext)) {
        ScannedFile f;
        verdict = openWalked(e, f);
        // The scan's error is not needed: the verdict says enough.
        if (!verdict) verdict = std::make_unique<ScanResult>(yars->ScanByExt(f, ext).value);
      }
      advance(std::move(verdict));
    });
  }
}

// The walk stays in this task and numbers the files; the scanning threads take
// them in any order and leave each verdict in the file's slot of a ring of
// kReorderWindow slots. This task hands the slots on strictly in walk order,
// so the judging stage, the counters and the progress see exactly the sequence
// of the sequential scan.
bool NScan::scanParallel(std::vector<std::unique_ptr<YaraScanner>>& workers) {
  if (workers.size() < 2) return false;
  struct Slot {
    bool done = false;
    std::string ext;
    ScannedFile file;                     // opened by the walk, read by a scanning thread
    std::unique_ptr<ScanResult> verdict;  // none: skipped by extension
  };
  // Every file waiting for a thread holds its descriptor: the window stays
  // within half of the descriptor limit.
  size_t window = std::max(kReorderWindow, 16 * workers.size());
  if (rlimit rl{}; ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    window = std::min<size_t>(window, std::max<size_t>(16, rl.rlim_cur / 2));
  }
  std::vector<Slot> slots(window);
  std::mutex m;
  std::condition_variable workCv, doneCv;
  std::deque<uint64_t> jobs;  // walk numbers waiting for a thread; never more than the window
  bool closing = false;
  uint64_t next = 0;      // the next walk number (walk task only)
  uint64_t emitNext = 0;  // the next walk number to hand on (written by the walk task under m)

  auto work = [&](YaraScanner& y) {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      workCv.wait(lk, [&] { return closing || !jobs.empty(); });
      if (jobs.empty()) return;
      const uint64_t seq = jobs.front();
      jobs.pop_front();
      Slot& s = slots[seq % window];
      ScannedFile file = std::move(s.file);
      const std::string ext = s.ext;
      lk.unlock();
      std::unique_ptr<ScanResult> verdict;
      try {
        // After Cancel the files still waiting for a thread are passed over
        // like files skipped by extension.
        if (!cancelled_.load()) verdict = std::make_unique<ScanResult>(y.ScanByExt(file, ext).value);
      } catch (const std::exception& e) {
        // Whatever went wrong, the file still gets its verdict and the walk goes on.
        StdLog("[scan]", file.path, e.what());
        verdict = std::make_unique<ScanResult>();
        verdict->FileName = file.path;
      }
      file.fd.Reset();
      lk.lock();
      s.verdict = std::move(verdict);
      s.done = true;
      if (seq == emitNext) doneCv.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (auto& w : workers) pool.emplace_back(work, std::ref(*w));

  // Hands on the oldest slot when it is done (waiting for it when `wait`).
  auto emitOne = [&](bool wait) {
    std::unique_lock<std::mutex> lk(m);
    Slot& s = slots[emitNext % window];
    if (wait) {
      doneCv.wait(lk, [&] { return s.done; });
    } else if (!s.done) {
      return false;
    }
    std::unique_ptr<ScanResult> verdict = std::move(s.verdict);
    s.done = false;
    ++emitNext;
    lk.unlock();
    advance(std::move(verdict));  // may wait for the judging stage, without holding m
    return true;
  };

  for (const std::string& dir : dirs) {
    WalkFiles(dir, [&](const WalkEntry& e) {
      if (cancelled_.load()) return;  // the rest of the walk passes over its files
      while (next - emitNext >= window) emitOne(true);
      std::string ext = LowerText(FileExt(e.path));
      bool skip = opt.SkipByExit(ext);
      // The walk opens the file while it holds the folder; the descriptor
      // travels with the job.
      ScannedFile f;
      std::unique_ptr<ScanResult> refused = skip ? nullptr : openWalked(e, f);
      {
        std::lock_guard<std::mutex> lk(m);
        Slot& s = slots[next % window];
        if (skip || refused) {
          s.verdict = std::move(refused);
          s.done = true;
          skip = true;
        } else {
          s.file = std::move(f);
          s.ext = std::move(ext);
          jobs.push_back(next);
        }
      }
      if (!skip) workCv.notify_one();
      ++next;
      while (emitOne(false)) {
      }
    });
  }
  while (emitNext < next) emitOne(true);
  {
    std::lock_guard<std::mutex> lk(m);
    closing = true;
  }
  workCv.notify_all();
  for (std::thread& t : pool) t.join();
  return true;
}

// Closes the judging stage, fixes the totals, closes the progress queue and
// gives the stop signal.
void NScan::finish() {
  bwJudger->Close();
  if (const int64_t n = oversized_.load(); n > 0) {
    StdLog("[scan]", n, "files larger than the scan limit of", yars->MaxScanSize,
           "bytes were not matched whole (only their head and tail)");
  }
  rpt.FileTotal = fileCount.load();
  rpt.ScanEnd = TimePoint::Now();
  percentChan.Close();
  std::lock_guard<std::mutex> lk(mu_);
  stopped_ = true;
  cv_.notify_all();
}

Error NScan::Report(const std::string& kind, const std::string& data, const std::string& version) {
  if (!cloudapi) return ErrCloudInvalid();
  return cloudapi->ReportEvent(kind, data, version);
}

void NScan::Close() {
  std::shared_ptr<CloudAPI> api;
  bool neverStarted = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!cloudReleased_) {
      cloudReleased_ = true;
      api = cloudapi;
    }
    if (!started_) {
      // Scan never ran: nothing to wait for. Mark the session as started so a
      // late Scan does nothing, and end the judging stage so its task exits.
      started_ = true;
      neverStarted = true;
    }
  }
  if (api) api->Destroy();
  if (neverStarted) {
    finish();
    return;
  }
  std::unique_lock<std::mutex> lk(mu_);
  cv_.wait(lk, [this] { return stopped_; });
}

// ---- NScanner ----

Result<std::unique_ptr<ScanSession>> NScanner::NewScan(ScanOption& opt, const SessionCollaborators& collab) {
  auto s = std::make_unique<NScan>(yars_, opt);
  s->SetScanThreads(ScanThreadsFromEnv());
  if (Result<std::string> v = yars_->RuleVersion(); v.ok()) s->rpt.RuleVersion = v.value;

  bool cloud = false;
  if (collab.cloudJudger) {
    CloudJudgerOptions co;
    co.API = opt.ApiDomain;
    co.Cache = opt.CacheName;
    co.UploadLimit = 128;
    Result<CloudJudgerBundle> b = collab.cloudJudger(s->rpt, co);
    if (b.ok() && b.value.judger) {
      s->bwJudger = std::move(b.value.judger);
      s->cloudapi = std::move(b.value.api);
      cloud = true;
    }
  }
  if (opt.MinSsdeepThresHold > 0) yars_->ssdeepMinThresHold = opt.MinSsdeepThresHold;
  if (!opt.PHPBin.empty() && !yars_->phpDecoder && existsFollowing(opt.PHPBin) && collab.externalPhp) {
    if (auto d = collab.externalPhp(opt.PHPBin, "PHP")) yars_->SetPhpDecoder(std::move(d));
  }
  if (opt.PHPDeep && collab.deepClient) {
    DeepClientOptions dc;
    // Without QZ_PHPDEEP_BATCH every scanning thread gets a worker of its own.
    const char* batch = std::getenv("QZ_PHPDEEP_BATCH");
    dc.workers = (batch && *batch) ? parseWholeInt(batch) : s->threads_;
    dc.args = {"-stdin"};
    dc.perRequest = std::chrono::milliseconds(3000);
    if (auto d = collab.deepClient(dc)) yars_->SetPhpDecoder(std::move(d));
  }
  if (collab.aspDecoder) {
    if (auto d = collab.aspDecoder()) yars_->SetAspDecoder(std::move(d));
  }
  s->rpt.CloudValid = cloud;
  if (!cloud) {
    Result<std::unique_ptr<LocalJudger>> lj = NewLocalJudger(s->rpt, opt.CacheName);
    if (lj.ok()) {
      s->bwJudger = std::move(lj.value);
    } else {
      s->bwJudger = NewDummyJudger(s->rpt);
    }
  }
  return std::unique_ptr<ScanSession>(std::move(s));
}

}  // namespace qz
