#include "app/scan_cmd.h"

#include <chrono>
#include <cstdlib>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/config.h"
#include "app/console.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "app/scan_tasks.h"
#include "app/version_check.h"
#include "cloud/api.h"
#include "cloud/crash.h"
#include "common/log.h"
#include "common/path.h"
#include "engine/errors.h"
#include "engine/options.h"
#include "engine/yara_scanner.h"
#include "rules/assets.h"
#include "rules/container.h"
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

// Prints an error text alone on its line (store failures during a scan).
void printErrorLine(const Error& e) { PrintRaw(e.Text() + "\n"); }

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

// The version check before a scan: its outcome is only reported.
void checkNewVersionBeforeScan() { noticeNewVersion(checkNewVersion()); }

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
  PrintColor(Color::White, std::string(33, ' ') + kProductSite);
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
  if (res.err) printErrorLine(res.err);
}

int ScanCmd::Execute(const ContextPtr&, FlagSet& fs) {
  int status = kExitFailure;
  RunArmed("ScanCmd::Excute", [&] { status = execute(fs); });
  return status;
}

// A scan, step by step. A step that fails has logged why; the command then
// ends with status 1 (no task is running yet at any of these points).
int ScanCmd::execute(FlagSet& fs) {
  const Config cfg = loadConfiguration();
  const std::vector<std::string> dirs = fs.Args();
  LogDebug("target dirs: " + listText(dirs));
  if (!openRules()) return kExitFailure;
  showBanner();
  checkNewVersionBeforeScan();
  std::unique_ptr<NScanner> scanner = makeEngine();
  if (!scanner) return kExitFailure;
  const auto t0 = Clock::now();
  std::unique_ptr<ScanSession> session = makeSession(*scanner, cfg);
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
  return kExitSuccess;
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
  auto scanner = NewScanner(*compiled.value, sruleReader.get());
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
  opt.CacheName = "cache.db";
  const char* php = getenv("QZB_DECODER_PHP");
  opt.PHPBin = php ? php : "";
  opt.PHPDeep = deep;
  opt.MinSsdeepThresHold = 0;
  if (cfg.MaxScanMiB > 0) scanner.Yara().MaxScanSize = cfg.MaxScanMiB << 20;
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
  rpt.Seconds = seconds;
  rpt.AppVersion = FullVersion();
  (void)db.WriteReport(rpt);
  if (Error e = session.Report("scan_result", rpt.ToJSON(), FullVersion())) {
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
  PrintRaw("\n");
}

Error ScanCmd::Dump(const std::string& csvPath) {
  std::string table = RenderTable({T("TYPE"), T("DEEPSCAN"), T("AMOUNT")},
                                  {{T("BLACK"), std::to_string(rpt.JbCount), std::to_string(rpt.BlackCount)},
                                   {T("SUSPIOUS"), "0", std::to_string(rpt.SuspCount)}},
                                  {"", T("Total"), std::to_string(rpt.BlackCount + rpt.SuspCount)});
  PrintRaw("\n" + table);

  if (rpt.BlackCount + rpt.SuspCount == 0) {
    PrintColor(Color::Green, T("[*] none webshell was found, congratulations! keep going!"));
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
