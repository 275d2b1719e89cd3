#include "app/scan_cmd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/config.h"
#include "app/console.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "app/polite.h"
#include "app/scan_guard.h"
#include "app/scan_tasks.h"
#include "app/version_check.h"
#include "cloud/api.h"
#include "cloud/crash.h"
#include "common/crypto.h"
#include "common/log.h"
#include "common/path.h"
#include "engine/errors.h"
#include "engine/options.h"
#include "engine/yara_scanner.h"
#include "rules/assets.h"
#include "rules/container.h"
#include "store/jsonl.h"
#include "store/sqlite_db.h"

namespace qz {
namespace {

using Clock = std::chrono::system_clock;

const char kLogo[] =
    "  ___  _____\n"
    " / _ \\|__  /\n"
    "| | | | / / \n"
    "| |_| |/ /_ \n"
    " \\__\\_/____|\n";

std::string listText(const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + v[i];
  return s + "]";
}

// Prints an error text alone on its line (store failures during a scan); a
// file name in it is shown escaped.
void printErrorLine(const Error& e) { PrintRaw(EscapeControls(e.Text()) + "\n"); }

// strerror in lower case, as the other error texts read.
std::string reason(int err) {
  std::string r = std::strerror(err);
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z') r[0] = static_cast<char>(r[0] - 'A' + 'a');
  return r;
}

// The canonical form of a folder for comparing two of them ("" when it cannot be resolved).
std::string realFolder(const std::string& dir) {
  char buf[PATH_MAX];
  return ::realpath(dir.empty() ? "." : dir.c_str(), buf) ? std::string(buf) : std::string();
}

bool parseVersion(const std::string& v, long long out[3]) {
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = v.find('.', pos);
    if ((i < 2) != (end != std::string::npos)) return false;
    std::string part = v.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out[i] = std::stoll(part);
    pos = end + 1;
  }
  return true;
}

// The version check before a scan: its outcome is only reported. Without a
// version-check address there is nothing to ask and nothing to report.
void checkNewVersionBeforeScan() {
  if (VersionCheckURL().empty()) {
    LogDebug("no version-check address configured");
    return;
  }
  noticeNewVersion(checkNewVersion());
}

}  // namespace

bool VersionNewer(const std::string& newest, const std::string& current) {
  long long a[3], b[3];
  if (!parseVersion(newest, a) || !parseVersion(current, b)) return false;
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

void noticeNewVersion(const Result<std::string>& newest) {
  if (newest.err) {
    LogWarn(T("[!] scandir check new version failed"));
    return;
  }
  if (!VersionNewer(newest.value, AppVersion())) return;
  PrintColor(Color::Green, Sprintf(T("[!] found new version, you can update to %v"), {newest.value}));
  PrintColor(Color::White, T("\t update this program by 'update' commond, more details see usage 'qz help'"));
}

void showBanner() {
  PrintRaw("\n" + std::string(33, ' ') + "{" + FullVersion() + "}");
  PrintColor(Color::Yellow, std::string(19, ' ') + "\n" + kLogo);
  if (!ConfiguredProductSite().empty()) PrintColor(Color::White, std::string(33, ' ') + ConfiguredProductSite());
  PrintRaw("\n\n");
}

// ---- ScanCmd ----

std::string ScanCmd::Name() const { return "scan"; }
std::string ScanCmd::Synopsis() const { return T("scan webshell on you specific dir"); }
std::string ScanCmd::Usage() const { return T("scan [-option] <target dir>:  scan WEBSHELL under <target dir>.\n"); }

void ScanCmd::SetFlags(FlagSet& fs) {
  fs.StringVar(&cacheDB, "cache", "", T("set cache DB"));
  fs.BoolVar(&deep, "deep", false, T("set enable/disable deep"));
  fs.StringVar(&outDir, "output", "", T("set output dir, default current dir"));
  fs.StringVar(&failOn, "fail-on", "",
               T("exit with status 3 when a finding at or above this level (black|suspicious) was stored"));
  fs.BoolVar(&nice, "nice", false, T("polite mode: lowest CPU priority and idle I/O class"));
  fs.BoolVar(&full, "full", false, T("read every file again instead of keeping the verdicts of unchanged files"));
}

void ScanCmd::onRecvSrf(const ScanResult& r, DBWriter& w) {
  Result<int64_t> res;
  if (r.Type == RTYPE_BLACK) {
    res = w.WriteBlack(r);
  } else if (r.Type == RTYPE_SUSP) {
    res = w.WriteSusp(r);
  } else {
    return;
  }
  if (res.err) {
    printErrorLine(res.err);
    return;
  }
  ++(r.Type == RTYPE_BLACK ? storedBlack : storedSusp);
  jsonl.Add(r);
}

int ScanCmd::exitStatus() const {
  if (failOn == "black" && storedBlack > 0) return kExitFindings;
  if (failOn == "suspicious" && storedBlack + storedSusp > 0) return kExitFindings;
  return kExitSuccess;
}

int ScanCmd::Execute(const ContextPtr&, FlagSet& fs) {
  int status = kExitFailure;
  RunArmed("ScanCmd::Excute", [&] { status = execute(fs); });
  return status;
}

// A scan, step by step. A step that fails has logged why; the command then
// ends with status 1 (no task is running yet at any of these points). A
// target that cannot be scanned is named and makes the status 1, after the
// others were scanned; a scan stopped by SIGINT or SIGTERM keeps what it
// found, marks its summary as interrupted and ends with 128 + the signal.
int ScanCmd::execute(FlagSet& fs) {
  if (!failOn.empty() && failOn != "black" && failOn != "suspicious") {
    std::string msg = "invalid value " + QuoteText(failOn) + " for flag -fail-on: want black or suspicious\n";
    fputs(msg.c_str(), stderr);
    return kExitUsage;
  }
  // Then, before any task exists: every thread started later inherits the
  // blocked signals, so they reach only the watcher.
  InterruptWatcher interrupts([this](int sig) { onInterrupt(sig); });
  const Config cfg = loadConfiguration();
  if (nice || cfg.Nice) {
    // Before the session starts any thread or worker process: they inherit it.
    if (Error e = EnterPoliteMode()) LogWarn("polite mode: " + e.Text());
    LogDebug("polite mode: " + PolitenessText());
  }
  std::vector<std::string> dirs = fs.Args();
  LogDebug("target dirs: " + listText(dirs));
  const size_t targetsGiven = dirs.size();
  const size_t badTargets = checkTargets(dirs);
  if (badTargets > 0 && dirs.empty()) return kExitFailure;
  std::vector<std::unique_ptr<FolderLock>> locks;
  if (!lockResultFolders(locks)) return kExitFailure;
  if (!openRules()) return kExitFailure;
  showBanner();
  checkNewVersionBeforeScan();
  std::unique_ptr<NScanner> scanner = makeEngine();
  if (!scanner) return kExitFailure;
  const auto t0 = Clock::now();
  std::unique_ptr<ScanSession> session = makeSession(*scanner, cfg);
  setActiveSession(session.get());
  struct Deactivate {
    ScanCmd* cmd;
    ~Deactivate() { cmd->setActiveSession(nullptr); }  // before the session goes
  } deactivate{this};
  prescan(*session, dirs);
  std::unique_ptr<DBWriter> db = openDatabase();
  if (!db) return kExitFailure;
  struct CloseStore {
    DBWriter* w;
    ~CloseStore() { w->Close(); }
  } closeStore{db.get()};
  ScanTasks tasks(*session, [&](const ScanResult& r) { onRecvSrf(r, *db); });
  runTasks(tasks, *db);
  storeSummary(*session, *db, std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count());
  writeReport();
  tasks.JoinScan();
  int sig;
  {
    std::lock_guard<std::mutex> lk(activeMu_);
    sig = interruptSig_;
  }
  if (sig != 0) {
    PrintColor(Color::Red, Sprintf(T("[!] scan interrupted by %v after %v of %v files: the results are partial"),
                                   {SignalName(sig), std::to_string(session->ProcessCount()),
                                    std::to_string(session->FileCount())}));
    return 128 + sig;
  }
  if (badTargets > 0) {
    PrintColor(Color::Red, Sprintf(T("[!] %v of %v targets could not be scanned"),
                                   {std::to_string(badTargets), std::to_string(targetsGiven)}));
    return kExitFailure;
  }
  return exitStatus();
}

size_t ScanCmd::checkTargets(std::vector<std::string>& dirs) {
  std::vector<std::string> kept;
  size_t bad = 0;
  for (const std::string& d : dirs) {
    std::string why;
    struct stat st {};
    if (::stat(d.c_str(), &st) != 0) {
      why = reason(errno);
    } else if (!S_ISDIR(st.st_mode)) {
      why = T("not a folder");
    } else if (::access(d.c_str(), R_OK | X_OK) != 0) {  // (no open: the walk opens the tree its own way)
      why = reason(errno);
    }
    if (why.empty()) {
      kept.push_back(d);
      continue;
    }
    ++bad;
    PrintColor(Color::Red, Sprintf(T("[!] cannot scan %v: %v"), {EscapeControls(d), why}));
  }
  dirs = std::move(kept);
  return bad;
}

bool ScanCmd::lockResultFolders(std::vector<std::unique_ptr<FolderLock>>& locks) {
  std::vector<std::string> folders = {DirOfPath(DbPath())};
  const std::string csvDir = realFolder(outDir);
  if (!csvDir.empty() && csvDir != realFolder(folders[0])) folders.push_back(outDir);
  for (const std::string& dir : folders) {
    bool busy = false;
    auto lock = FolderLock::Acquire(dir, busy);
    if (lock.ok()) {
      locks.push_back(std::move(lock.value));
      continue;
    }
    if (busy) {
      PrintColor(Color::Red, "[!] " + EscapeControls(lock.err.Text()));
      PrintColor(Color::Red, T("[!] only one scan at a time may write results in a folder; run this scan when "
                               "the other has ended, or from a copy of qz in another folder"));
      return false;
    }
    // Without a lock file (a read-only folder, say) nothing is written there
    // either; the steps that write say why.
    LogWarn("[main:scan] " + lock.err.Text());
  }
  return true;
}

void ScanCmd::setActiveSession(ScanSession* s) {
  std::lock_guard<std::mutex> lk(activeMu_);
  active_ = s;
  if (active_ && interruptSig_ != 0) active_->Cancel();  // the signal came first
}

void ScanCmd::onInterrupt(int sig) {
  std::lock_guard<std::mutex> lk(activeMu_);
  if (interruptSig_ == 0) interruptSig_ = sig;
  if (active_) active_->Cancel();
  LogWarn(Sprintf(T("[!] %v received: stopping the scan and keeping what it found (send it again to quit at once)"),
                  {SignalName(sig)}));
}

Config ScanCmd::loadConfiguration() {
  Config cfg;
  Error confErr = loadConf(cfg, ConfigPath());
  LogDebug("loadConf Err: " + (confErr ? confErr.Text() : std::string("<nil>")));
  if (!cacheDB.empty()) cfg.CacheDB = cacheDB;
  if (outDir.empty()) outDir = ExeDir();
  return cfg;
}

bool ScanCmd::openRules() {
  auto rule = assets::Open("shell.rule");
  if (rule.err) {
    PrintColor(Color::Red, T("[!] open internal rule error, this should not happen"));
    LogError(rule.err.Text());
    return false;
  }
  ruleReader = std::move(rule.value);
  if (auto srule = assets::Open("ssdeep.rule"); srule.ok()) sruleReader = std::move(srule.value);
  return true;
}

std::unique_ptr<NScanner> ScanCmd::makeEngine() {
  auto compiled = ruleDecrypt(*ruleReader);
  if (compiled.err) {
    PrintColor(Color::Red, Sprintf(T("[!] LoadRule, err=%v"), {compiled.err.Text()}));
    return nullptr;
  }
  // The rule set's digest (compiled rules and fuzzy-hash table) keys the
  // verdicts an incremental scan keeps.
  std::string ruleBytes, ssdeepBytes;
  if (Error e = ReadAll(*compiled.value, ruleBytes)) {
    PrintColor(Color::Red, Sprintf(T("[!] LoadRule, err=%v"), {e.Text()}));
    return nullptr;
  }
  if (sruleReader && ReadAll(*sruleReader, ssdeepBytes)) ssdeepBytes.clear();
  // The digest is taken on a second thread while the rules load from the same bytes (it is a
  // good part of the start-up, and nothing needs it before the session is made).
  auto digest = std::async(std::launch::async, [&ruleBytes, &ssdeepBytes] {
    return "rules=" + Sha256Hex(ruleBytes) + "\nssdeep=" + Sha256Hex(ssdeepBytes);
  });
  MemReader ruleStream(ruleBytes), ssdeepStream(ssdeepBytes);
  auto scanner = NewScanner(ruleStream, sruleReader ? &ssdeepStream : nullptr);
  ruleDigest = digest.get();
  if (scanner.err) {
    LogError("[main.scancmd] NewScanner: " + scanner.err.Text());
    return nullptr;
  }
  ruleVersion = scanner.value->RuleVersion().value;
  return std::move(scanner.value);
}

std::unique_ptr<ScanSession> ScanCmd::makeSession(NScanner& scanner, const Config& cfg) {
  ScanOption& opt = scanOpt;  // the session keeps a reference: a member outlives it
  opt.JUDGE_FLAG = 0;
  opt.ExcludeExts = cfg.ExcludeExt;
  opt.IncludeExts = cfg.IncludeExt;
  opt.ApiDomain = ApiEndpoint();
  // The result cache: the file named by -cache or by the configuration,
  // else cache.db in the working folder.
  opt.CacheName = cfg.CacheDB.empty() ? "cache.db" : cfg.CacheDB;
  const char* php = getenv("QZB_DECODER_PHP");
  opt.PHPBin = php ? php : "";
  opt.PHPDeep = deep;
  opt.MinSsdeepThresHold = 0;
  if (cfg.MaxScanMiB > 0) scanner.Yara().MaxScanSize = cfg.MaxScanMiB << 20;
  // Incremental scans: the state file beside data.db, keyed by what the
  // verdicts depend on outside the engine: the rule set, the program's version
  // and the configuration's scanning settings (the output folder and the cache
  // file only matter after the verdicts are given).
  Config scanning = cfg;
  scanning.OutDir.clear();
  scanning.CacheDB.clear();
  opt.StatePath = JoinPath(DataDir(), "scan_state.db");
  opt.StateTag = ruleDigest + "\nversion=" + FullVersion() + "\nconfig=" + Sha256Hex(ConfigToYAML(scanning));
  opt.FullScan = full;
  // NewScan never fails: a collaborator that is missing or fails is replaced
  // by its fallback (local judging, no decoder).
  std::unique_ptr<ScanSession> session = std::move(scanner.NewScan(opt, MakeCollaborators()).value);
  cloudValid = session->Summary().CloudValid;
  return session;
}

void ScanCmd::prescan(ScanSession& session, const std::vector<std::string>& dirs) {
  if (deep)
    PrintColor(Color::Yellow, T("[*] deep scan mode is activated, the scanning speed is slow, please be patient"));
  PrintColor(Color::Green, Sprintf(T("[*] start prescanning at %v"), {ClockText(Clock::now())}));
  Spinner spin;
  spin.Start();
  session.PreScan(dirs);
  spin.Stop();
  PrintColor(Color::Green, Sprintf(T("[*] start scanning at %v"), {ClockText(Clock::now())}));
}

// The result store comes before the tasks, so that a store that cannot be
// made ends the command while no task is running yet.
std::unique_ptr<DBWriter> ScanCmd::openDatabase() {
  const std::string dbPath = DbPath();
  auto made = NewSQLiteWriter(dbPath);
  if (made.err) {
    LogError("[main:scan] NewSQLiteWrite " + dbPath + " error: " + made.err.Text());
    return nullptr;
  }
  return std::move(made.value);
}

void ScanCmd::runTasks(ScanTasks& tasks, DBWriter& db) {
  tasks.StartScanning();
  if (Error e = db.BeginWrite()) printErrorLine(e);
  tasks.StartCollecting();
  tasks.WaitCollected();
  if (Error e = db.CommitWrite()) printErrorLine(e);
}

void ScanCmd::storeSummary(ScanSession& session, DBWriter& db, int64_t seconds) {
  rpt = session.Summary();
  {
    std::lock_guard<std::mutex> lk(activeMu_);
    rpt.Interrupted = interruptSig_ != 0;
  }
  rpt.Seconds = seconds;
  rpt.AppVersion = FullVersion();
  (void)db.WriteReport(rpt);
  if (ApiEndpoint().empty()) {
    // Offline is a normal way to run: one line for whoever reads the log at info level.
    LogInfo("cloud service not configured: verdicts from the rules and the local result cache");
  } else if (Error e = session.Report("scan_result", rpt.ToJSON(), FullVersion())) {
    LogError("cloud invalid error: " + e.Text() + "\n");
    if (e.Is(ErrCloudInvalid())) cloudValid = false;
  }
}

void ScanCmd::writeReport() {
  if (Error e = Dump(JoinPath(outDir, "result.csv"))) {
    LogError(e.Text());
  } else {
    PrintRaw("\n");
  }
  // The same findings as result.csv (only confirmed ones without the cloud
  // service), for programs that read reports line by line.
  if (Error e = jsonl.Write(JoinPath(outDir, "result.jsonl"), cloudValid, rpt)) LogError(e.Text());
  PrintRaw("\n");
}

Error ScanCmd::Dump(const std::string& csvPath) {
  std::string table = RenderTable({T("TYPE"), T("DEEPSCAN"), T("AMOUNT")},
                                  {{T("BLACK"), std::to_string(rpt.JbCount), std::to_string(rpt.BlackCount)},
                                   {T("SUSPIOUS"), "0", std::to_string(rpt.SuspCount)}},
                                  {"", T("Total"), std::to_string(rpt.BlackCount + rpt.SuspCount)});
  PrintRaw("\n" + table);

  if (rpt.BlackCount + rpt.SuspCount == 0) {
    // (An interrupted scan has not looked at everything: no all-clear.)
    if (!rpt.Interrupted) PrintColor(Color::Green, T("[*] none webshell was found, congratulations! keep going!"));
    return Error();
  }
  PrintColor(Color::Green, T("[*] detail result save to result.csv in current directory"));
  auto reader = NewSQLiteReader(DbPath());
  if (reader.err) return reader.err;
  if (!cloudValid) {
    PrintColor(Color::Red,
               T("[*] cloud service is not valid, check you network, result will show confirmed webshell only!"));
    // Not fatal for the scan, but the administrator must learn that no report was written.
    if (Error e = reader.value->GenerateReportByType(csvPath, RTYPE_BLACK)) LogError(e.Text());
  } else if (Error e = reader.value->GenerateReport(csvPath)) {
    LogError(e.Text());
  }
  reader.value->Close();
  return Error();
}

// ---- DeepscanCmd ----

std::string DeepscanCmd::Name() const { return "deepscan"; }
std::string DeepscanCmd::Synopsis() const { return T("deep scan webshell on you specific dir"); }
// This usage text has no catalogue entry and stays English.
std::string DeepscanCmd::Usage() const {
  return T("deepscan [-option] <target dir>:  scan WEBSHELL under <target dir>.\n");
}

void DeepscanCmd::SetFlags(FlagSet& fs) {
  scan_.SetFlags(fs);
  (void)fs.SetDefault("deep", "true");
}

// ---- registry constructor ----

std::unique_ptr<Command> NewScanCmd(bool deep) {
  if (deep) return std::make_unique<DeepscanCmd>();
  return std::make_unique<ScanCmd>(false);
}

}  // namespace qz
