#include "engine/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

// Walks the directory open at `fd` (taken over), whose cleaned path is `dir`.
void walkOpenDir(int fd, const std::string& dir, const WalkFn& fn) {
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
  const int dfd = ::dirfd(d);
  const std::string prefix = dir == "." ? "" : dir == "/" ? "/" : dir + "/";
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    if (S_ISREG(st.st_mode)) {
      fn(prefix + name);
    } else if (S_ISDIR(st.st_mode)) {
      int cfd = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (cfd >= 0) walkOpenDir(cfd, prefix + name, fn);  // unreadable: passed over
    }
  }
  ::closedir(d);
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
  walkOpenDir(fd, CleanPath(root), fn);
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

Result<ScanResult> NScan::scanOne(const std::string& path, const std::string& ext) {
  if (ext == ".php") return yars->ScanPHP(path);
  if (ext == ".asp") return yars->ScanASP(path);
  if (ext == ".war" || ext == ".jar" || ext == ".ear") return yars->ScanWAR(path);
  return yars->ScanFile(path);
}

void NScan::Scan() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (started_) return;  // Scan runs once; a closed session does not start
    started_ = true;
  }
  opt.mustBuild();
  int last = 0;
  for (const std::string& dir : dirs) {
    DoWalkDir(dir, [&](const std::string& path) {
      const std::string ext = LowerText(FileExt(path));
      if (!opt.SkipByExit(ext)) {
        Result<ScanResult> r = scanOne(path, ext);  // its error is not needed: the verdict says enough
        bwJudger->Input().Push(std::make_unique<ScanResult>(std::move(r.value)));
      }
      const int64_t done = processCount.fetch_add(1) + 1;
      if (fileCount.load() < done) fileCount.store(done);
      const int pct = static_cast<int>(done * 100 / (fileCount.load() + 1));
      if (pct != last) {
        percentChan.Push(pct);
        last = pct;
      }
    });
  }
  percentChan.Push(100);
  finish();
}

// Closes the judging stage, fixes the totals, closes the progress queue and
// gives the stop signal.
void NScan::finish() {
  bwJudger->Close();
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
    dc.workers = parseWholeInt(std::getenv("QZ_PHPDEEP_BATCH"));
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
