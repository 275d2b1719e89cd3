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
#include "engine/file_facts.h"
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

void NScan::advance(std::unique_ptr<ScanResult> verdict, const std::string* path, const FileIdentity* id) {
  // Remembered before judging: the judging stage may still change the verdict,
  // and does so again on every later scan.
  if (verdict && state_ && path && id) state_->Record(*path, *id, *verdict);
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
  openState();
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

// A flagged verdict gets the facts the reports show besides its MD5 (SHA-256,
// modification time) while its file is still open.
namespace {
void addFileFacts(ScanResult& v, const ScannedFile& f) {
  if (f.fd && (v.Type == RTYPE_BLACK || v.Type == RTYPE_SUSP)) AddFileFacts(v, f.fd.Get(), f.st);
}
}  // namespace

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
      if (opt.SkipByExit(ext)) return advance(nullptr);
      FileIdentity id;
      if (std::unique_ptr<ScanResult> kept = reuse(e.path, e.st, id)) return advance(std::move(kept));
      ScannedFile f;
      if (std::unique_ptr<ScanResult> refused = openWalked(e, f)) return advance(std::move(refused));
      // The scan's error is not needed: the verdict says enough.
      auto verdict = std::make_unique<ScanResult>(yars->ScanByExt(f, ext).value);
      addFileFacts(*verdict, f);
      advance(std::move(verdict), &e.path, &id);
    });
  }
}

namespace {

// The ring of the parallel scan. The walk stays in its task and numbers the
// files (Submit); the scanning threads (Work) take them in any order and
// leave each verdict in the file's slot of a ring of `window` slots; the walk
// task hands the slots on strictly in walk order (emitOne), so the judging
// stage, the counters and the progress see exactly the sequence of the
// sequential scan.
class ReorderRing {
 public:
  // Hands on a verdict; `path` and `id` are set when it is to be remembered.
  using EmitFn = std::function<void(std::unique_ptr<ScanResult>, const std::string* path, const FileIdentity* id)>;
  // After `cancelled` is set, the files still waiting for a thread are passed
  // over like files skipped by extension.
  ReorderRing(size_t window, const std::atomic<bool>* cancelled, EmitFn emit)
      : window_(window), cancelled_(cancelled), slots_(window), emit_(std::move(emit)) {}

  // Walk task: waits while the ring is full, then takes the next walked file:
  // a job for the threads, or (`done` set) a finished verdict or none. A job's
  // verdict is handed on with `path` and `id` when `path` is given.
  void Submit(ScannedFile file, std::string ext, std::unique_ptr<ScanResult> done, bool skip, const std::string* path,
              const FileIdentity* id) {
    while (next_ - emitNext_ >= window_) emitOne(true);
    const bool job = !skip && !done;
    {
      std::lock_guard<std::mutex> lk(m_);
      Slot& s = slots_[next_ % window_];
      s.remember = job && path && id;
      if (s.remember) {
        s.path = *path;
        s.id = *id;
      }
      if (job) {
        s.file = std::move(file);
        s.ext = std::move(ext);
        jobs_.push_back(next_);
      } else {
        s.verdict = std::move(done);
        s.done = true;
      }
    }
    if (job) workCv_.notify_one();
    ++next_;
    while (emitOne(false)) {
    }
  }
  // Walk task: hands on everything left, then lets the threads end.
  void Drain() {
    while (emitNext_ < next_) emitOne(true);
    {
      std::lock_guard<std::mutex> lk(m_);
      closing_ = true;
    }
    workCv_.notify_all();
  }
  // A scanning thread's loop, until Drain.
  void Work(YaraScanner& y) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      workCv_.wait(lk, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      const uint64_t seq = jobs_.front();
      jobs_.pop_front();
      Slot& s = slots_[seq % window_];
      ScannedFile file = std::move(s.file);
      const std::string ext = s.ext;
      lk.unlock();
      std::unique_ptr<ScanResult> verdict = cancelled_->load() ? nullptr : scanOne(y, file, ext);
      file.fd.Reset();
      lk.lock();
      s.verdict = std::move(verdict);
      s.done = true;
      if (seq == emitNext_) doneCv_.notify_one();
    }
  }

 private:
  struct Slot {
    bool done = false;
    std::string ext;
    ScannedFile file;                     // opened by the walk, read by a scanning thread
    std::unique_ptr<ScanResult> verdict;  // none: skipped by extension
    bool remember = false;                // the verdict goes into the state file under `path` and `id`
    std::string path;
    FileIdentity id;
  };

  static std::unique_ptr<ScanResult> scanOne(YaraScanner& y, ScannedFile& file, const std::string& ext) {
    try {
      auto verdict = std::make_unique<ScanResult>(y.ScanByExt(file, ext).value);
      addFileFacts(*verdict, file);
      return verdict;
    } catch (const std::exception& e) {
      // Whatever went wrong, the file still gets its verdict and the walk goes on.
      StdLog("[scan]", file.path, e.what());
      auto verdict = std::make_unique<ScanResult>();
      verdict->FileName = file.path;
      return verdict;
    }
  }

  // Hands on the oldest slot when it is done (waiting for it when `wait`).
  bool emitOne(bool wait) {
    std::unique_lock<std::mutex> lk(m_);
    Slot& s = slots_[emitNext_ % window_];
    if (wait) {
      doneCv_.wait(lk, [&] { return s.done; });
    } else if (!s.done) {
      return false;
    }
    std::unique_ptr<ScanResult> verdict = std::move(s.verdict);
    // Only the walk task refills slots, so the path and identity stay while it hands them on.
    const bool remember = s.remember;
    s.done = false;
    ++emitNext_;
    lk.unlock();
    // May wait for the judging stage, without holding m_.
    emit_(std::move(verdict), remember ? &s.path : nullptr, remember ? &s.id : nullptr);
    return true;
  }

  const size_t window_;
  const std::atomic<bool>* cancelled_;
  std::vector<Slot> slots_;
  EmitFn emit_;
  std::mutex m_;
  std::condition_variable workCv_, doneCv_;
  std::deque<uint64_t> jobs_;  // walk numbers waiting for a thread; never more than the window
  bool closing_ = false;
  uint64_t next_ = 0;      // the next walk number (walk task only)
  uint64_t emitNext_ = 0;  // the next walk number to hand on (written by the walk task under m_)
};

}  // namespace

bool NScan::scanParallel(std::vector<std::unique_ptr<YaraScanner>>& workers) {
  if (workers.size() < 2) return false;
  // Every file waiting for a thread holds its descriptor: the window stays
  // within half of the descriptor limit.
  size_t window = std::max(kReorderWindow, 16 * workers.size());
  if (rlimit rl{}; ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    window = std::min<size_t>(window, std::max<size_t>(16, rl.rlim_cur / 2));
  }
  ReorderRing ring(window, &cancelled_, [this](std::unique_ptr<ScanResult> v, const std::string* path, const FileIdentity* id) {
    advance(std::move(v), path, id);
  });
  std::vector<std::thread> pool;
  for (auto& w : workers) pool.emplace_back([&ring, &w] { ring.Work(*w); });
  for (const std::string& dir : dirs) {
    WalkFiles(dir, [&](const WalkEntry& e) {
      if (cancelled_.load()) return;  // the rest of the walk passes over its files
      std::string ext = LowerText(FileExt(e.path));
      const bool skip = opt.SkipByExit(ext);
      // A file unchanged since the last scan keeps its verdict and is not
      // opened. Any other is opened by the walk while it holds the folder; the
      // descriptor travels with the job.
      ScannedFile f;
      FileIdentity id;
      std::unique_ptr<ScanResult> done = skip ? nullptr : reuse(e.path, e.st, id);
      if (!skip && !done) done = openWalked(e, f);
      ring.Submit(std::move(f), std::move(ext), std::move(done), skip, state_ ? &e.path : nullptr, &id);
    });
  }
  ring.Drain();
  for (std::thread& t : pool) t.join();
  return true;
}

// Closes the judging stage, fixes the totals, closes the progress queue and
// gives the stop signal.
void NScan::finish() {
  if (state_) {
    // An interrupted walk did not meet every file: none is dropped as gone then.
    const std::vector<std::string> walked = cancelled_.load() ? std::vector<std::string>{} : dirs;
    if (Error e = state_->Finish(walked)) StdLog(e.Text());
    if (state_->Reused() > 0)
      StdLog("[scan]", state_->Reused(), "files unchanged since the last scan kept their verdicts");
    state_.reset();
  }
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

std::string NScan::verdictOptions() const {
  std::string o = "deep=" + std::to_string(opt.PHPDeep) + "\nphp=" + opt.PHPBin;
  if (struct stat st; !opt.PHPBin.empty() && ::stat(opt.PHPBin.c_str(), &st) == 0) {
    const FileIdentity bin = FileIdentity::Of(st);
    o += " " + std::to_string(bin.size) + " " + std::to_string(bin.mtimeNs);
  }
  o += "\ninclude=";
  for (const std::string& e : opt.IncludeExts) o += e + " ";
  o += "\nexclude=";
  for (const std::string& e : opt.ExcludeExts) o += e + " ";
  o += "\nscan=" + std::to_string(yars->MaxScanSize) + " file=" + std::to_string(yars->MaxFileSize) +
       " decode=" + std::to_string(yars->MaxDecodeSize) + " unzip=" + std::to_string(yars->maxUnzipSize) +
       " ssdeep=" + std::to_string(yars->ssdeepMinThresHold) +
       " ssdeep-rules=" + std::to_string(yars->ssdeepHashs.size()) + " tmp=" + yars->tmpDir;
  o += "\nphp-decoder=" + std::string(yars->phpDecoder ? yars->phpDecoder->Name() : "") +
       " asp-decoder=" + std::string(yars->aspDecoder ? yars->aspDecoder->Name() : "");
  return o;
}

void NScan::openState() {
  if (opt.StatePath.empty()) return;
  Result<std::unique_ptr<ScanState>> s =
      ScanState::Open(opt.StatePath, opt.StateTag + "\n" + verdictOptions(), opt.FullScan);
  if (!s.ok()) {
    StdLog("[scan] every file is read: no incremental state:", s.err.Text());
    return;
  }
  state_ = std::move(s.value);
}

std::unique_ptr<ScanResult> NScan::reuse(const std::string& path, const struct stat& st, FileIdentity& id) {
  if (!state_) return nullptr;
  id = FileIdentity::Of(st);
  std::optional<ScanResult> v = state_->Lookup(path, id);
  if (!v) return nullptr;
  if (id.size > yars->MaxScanSize) oversized_.fetch_add(1);  // counted as when it is read
  // The file is not opened again: its modification time comes from the walk,
  // its SHA-256 (of a flagged file) from the state.
  if (v->Type == RTYPE_BLACK || v->Type == RTYPE_SUSP)
    v->MTime = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::make_unique<ScanResult>(std::move(*v));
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
  // A fresh table of verdicts by content for every session; deep scans leave
  // PHP files without dynamic constructs to the plain rules.
  yars_->contentVerdicts = std::make_shared<ContentVerdicts>();
  yars_->prefilterPhp = opt.PHPDeep && collab.deepClient;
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
