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

#include "common/log.h"
#include "engine/errors.h"
#include "engine/judger.h"

namespace qz {

// ---- paths ----

std::string CleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string s(a);
  s += '/';
  s += b;
  return CleanPath(s);
}

std::string DirOfPath(std::string_view p) {
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return CleanPath(p.substr(0, slash + 1));
}

// ---- walking ----

namespace {

using WalkFn = std::function<void(const std::string&)>;

// Opens a directory without following a link in its last component.
int openDirAt(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Levels of the walk that keep their folder open while walking a subfolder:
// at most 64, and at most an eighth of the descriptor limit, so that the scan
// keeps enough descriptors for the files it opens.
int heldDirLevels() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 64;
  return static_cast<int>(std::clamp<rlim_t>(rl.rlim_cur / 8, 1, 64));
}

// Walks the directory open at `fd` (taken over), whose cleaned path is `dir`,
// `depth` levels below the root. The upper levels keep their folder open while
// they walk a subfolder, so that nothing is looked up by path again. Deeper
// ones, and any level when the process runs out of descriptors, let their own
// descriptor go, walk the subfolder by path and open themselves again by path
// to go on: a deep tree is walked whole and leaves descriptors for the scan.
void walkOpenDir(int fd, const std::string& dir, int depth, int held, const WalkFn& fn) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end());  // byte order: char_traits<char> compares as unsigned
  const std::string prefix = dir == "." ? "" : dir == "/" ? "/" : dir + "/";
  for (const std::string& name : names) {
    if (!d) {  // let go for a subfolder: open this folder again
      const int again = openDirAt(AT_FDCWD, dir.c_str());
      if (again < 0 || !(d = ::fdopendir(again))) {
        if (again >= 0) ::close(again);
        return;  // gone or out of reach meanwhile: the rest of it is passed over
      }
    }
    const int dfd = ::dirfd(d);
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    if (S_ISREG(st.st_mode)) {
      fn(prefix + name);
    } else if (S_ISDIR(st.st_mode)) {
      int cfd = depth < held ? openDirAt(dfd, name.c_str()) : -1;
      if (depth >= held || (cfd < 0 && (errno == EMFILE || errno == ENFILE))) {
        ::closedir(d);
        d = nullptr;
        cfd = openDirAt(AT_FDCWD, (prefix + name).c_str());
      }
      if (cfd >= 0) walkOpenDir(cfd, prefix + name, depth + 1, held, fn);  // unreadable: passed over
    }
  }
  if (d) ::closedir(d);
}

}  // namespace

void DoWalkDir(const std::string& root, const WalkFn& fn) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    fn(root);
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  walkOpenDir(fd, CleanPath(root), 0, heldDirLevels(), fn);
}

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
    StdLog("GET WORKDIR ERROR", std::string("getwd: ") + std::strerror(errno));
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

// Scans one file by its (lower-case) extension.
Result<ScanResult> scanByExt(YaraScanner& y, const std::string& path, const std::string& ext) {
  if (ext == ".php") return y.ScanPHP(path);
  if (ext == ".asp") return y.ScanASP(path);
  if (ext == ".war" || ext == ".jar" || ext == ".ear") return y.ScanWAR(path);
  return y.ScanFile(path);
}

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

void NScan::scanSequential() {
  for (const std::string& dir : dirs) {
    DoWalkDir(dir, [&](const std::string& path) {
      const std::string ext = LowerText(FileExt(path));
      std::unique_ptr<ScanResult> verdict;
      if (opt.SkipByExit(ext)) return advance(nullptr);
      FileIdentity id;
      struct stat st;
      const bool known = state_ && ::lstat(path.c_str(), &st) == 0;
      if (known && (verdict = reuse(path, st, id))) return advance(std::move(verdict));
      Result<ScanResult> r = scanByExt(*yars, path, ext);  // its error is not needed: the verdict says enough
      advance(std::make_unique<ScanResult>(std::move(r.value)), known ? &path : nullptr, &id);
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
    bool remember = false;  // the verdict goes into the state file, under `path` and `id`
    std::string path, ext;
    FileIdentity id;
    std::unique_ptr<ScanResult> verdict;  // none: skipped by extension
  };
  const size_t window = std::max(kReorderWindow, 16 * workers.size());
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
      const std::string path = s.path, ext = s.ext;
      lk.unlock();
      std::unique_ptr<ScanResult> verdict;
      try {
        verdict = std::make_unique<ScanResult>(scanByExt(y, path, ext).value);
      } catch (const std::exception& e) {
        // Whatever went wrong, the file still gets its verdict and the walk goes on.
        StdLog("[scan]", path, e.what());
        verdict = std::make_unique<ScanResult>();
        verdict->FileName = path;
      }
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
    const bool remember = s.remember;
    // Only this task refills slots, so the path and identity stay while it hands them on.
    const std::string& path = s.path;
    const FileIdentity& id = s.id;
    s.done = false;
    ++emitNext;
    lk.unlock();
    // May wait for the judging stage, without holding m.
    advance(std::move(verdict), remember ? &path : nullptr, remember ? &id : nullptr);
    return true;
  };

  for (const std::string& dir : dirs) {
    DoWalkDir(dir, [&](const std::string& path) {
      while (next - emitNext >= window) emitOne(true);
      std::string ext = LowerText(FileExt(path));
      bool skip = opt.SkipByExit(ext);
      FileIdentity id;
      struct stat st;
      const bool known = !skip && state_ && ::lstat(path.c_str(), &st) == 0;
      std::unique_ptr<ScanResult> kept = known ? reuse(path, st, id) : nullptr;
      {
        std::lock_guard<std::mutex> lk(m);
        Slot& s = slots[next % window];
        s.remember = false;
        if (skip || kept) {
          s.verdict = std::move(kept);
          s.done = true;
          skip = true;
        } else {
          s.path = path;
          s.ext = std::move(ext);
          s.id = id;
          s.remember = known;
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
  if (state_) {
    if (Error e = state_->Finish(dirs)) StdLog(e.Text());
    state_.reset();
  }
  bwJudger->Close();
  rpt.FileTotal = fileCount.load();
  rpt.ScanEnd = TimePoint::Now();
  percentChan.Close();
  std::lock_guard<std::mutex> lk(mu_);
  stopped_ = true;
  cv_.notify_all();
}

std::string NScan::verdictOptions() const {
  std::string o = "deep=" + std::to_string(opt.PHPDeep) + "\nphp=" + opt.PHPBin;
  if (struct stat st; !opt.PHPBin.empty() && ::stat(opt.PHPBin.c_str(), &st) == 0)
    o += " " + std::to_string(FileIdentity::Of(st).size) + " " + std::to_string(FileIdentity::Of(st).mtimeNs);
  o += "\ninclude=";
  for (const std::string& e : opt.IncludeExts) o += e + " ";
  o += "\nexclude=";
  for (const std::string& e : opt.ExcludeExts) o += e + " ";
  o += "\nfile=" + std::to_string(yars->MaxFileSize) + " decode=" + std::to_string(yars->MaxDecodeSize) +
       " unzip=" + std::to_string(yars->maxUnzipSize) + " ssdeep=" + std::to_string(yars->ssdeepMinThresHold) +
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
  id = FileIdentity::Of(st);
  std::optional<ScanResult> v = state_->Lookup(path, id);
  return v ? std::make_unique<ScanResult>(std::move(*v)) : nullptr;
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
