#include "app/scan_cmd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/config.h"
#include "app/console.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "app/version_check.h"
#include "cloud/api.h"
#include "cloud/crash.h"
#include "common/crypto.h"
#include "common/log.h"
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

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string listText(const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + v[i];
  return s + "]";
}

// An unrecoverable failure of the command: the crash reporter armed around
// Execute reports it, and the process ends abnormally.
[[noreturn]] void fatal(const std::string& msg) { throw std::runtime_error(msg); }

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

// What the verdicts kept between scans depend on outside the engine: the rule
// set, the program's version and the configuration's scanning settings (the
// output folder and the cache file only matter after the verdicts are given).
std::string stateTag(const std::string& rules, const std::string& ssdeep, Config cfg) {
  cfg.OutDir.clear();
  cfg.CacheDB.clear();
  return "rules=" + Sha256Hex(rules) + "\nssdeep=" + Sha256Hex(ssdeep) + "\nversion=" + FullVersion() +
         "\nconfig=" + Sha256Hex(ConfigToYAML(cfg));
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
  if (res.err) printErrorLine(res.err);
}

int ScanCmd::Execute(const ContextPtr&, FlagSet& fs) {
  int status = kExitFailure;
  RunArmed("ScanCmd::Excute", [&] { status = execute(fs); });
  return status;
}

int ScanCmd::execute(FlagSet& fs) {
  // Configuration.
  Config cfg;
  Error confErr = loadConf(cfg, ConfigPath());
  LogDebug("loadConf Err: " + (confErr ? confErr.Text() : std::string("<nil>")));
  if (!cacheDB.empty()) cfg.CacheDB = cacheDB;
  if (outDir.empty()) outDir = ExeDir();
  std::vector<std::string> dirs = fs.Args();
  LogDebug("target dirs: " + listText(dirs));

  // Rules.
  auto rule = assets::Open("shell.rule");
  if (rule.err) {
    PrintColor(Color::Red, T("[!] open internal rule error, this should not happen"));
    LogError(rule.err.Text());
    return kExitFailure;
  }
  ruleReader = std::move(rule.value);
  if (auto srule = assets::Open("ssdeep.rule"); srule.ok()) sruleReader = std::move(srule.value);

  showBanner();
  checkNewVersionBeforeScan();

  auto compiled = ruleDecrypt(*ruleReader);
  if (compiled.err) {
    PrintColor(Color::Red, Sprintf(T("[!] LoadRule, err=%v"), {compiled.err.Text()}));
    return kExitFailure;
  }

  // Engine and session. The rule set's digest (compiled rules and fuzzy-hash
  // table) keys the verdicts an incremental scan keeps.
  std::string ruleBytes, ssdeepBytes;
  if (Error e = ReadAll(*compiled.value, ruleBytes)) {
    PrintColor(Color::Red, Sprintf(T("[!] LoadRule, err=%v"), {e.Text()}));
    return kExitFailure;
  }
  if (sruleReader && ReadAll(*sruleReader, ssdeepBytes)) ssdeepBytes.clear();
  StringReader ruleStream(ruleBytes), ssdeepStream(ssdeepBytes);
  auto scanner = NewScanner(ruleStream, sruleReader ? &ssdeepStream : nullptr);
  if (scanner.err) {
    LogError("[main.scancmd] NewScanner: " + scanner.err.Text());
    fatal("[main.scancmd] NewScanner: " + scanner.err.Text());
  }
  const auto t0 = Clock::now();
  ruleVersion = scanner.value->RuleVersion().value;

  ScanOption opt;
  opt.JUDGE_FLAG = 0;
  opt.ExcludeExts = cfg.ExcludeExt;
  opt.IncludeExts = cfg.IncludeExt;
  opt.ApiDomain = ApiEndpoint();
  opt.CacheName = "cache.db";
  const char* php = getenv("QZB_DECODER_PHP");
  opt.PHPBin = php ? php : "";
  opt.PHPDeep = deep;
  opt.MinSsdeepThresHold = 0;
  opt.StatePath = joinPath(DataDir(), "scan_state.db");
  opt.StateTag = stateTag(ruleBytes, ssdeepBytes, cfg);
  opt.FullScan = full;
  auto made = scanner.value->NewScan(opt, MakeCollaborators());
  if (made.err) {
    LogError("[main.scancmd] NewScan: " + made.err.Text());
    fatal("[main.scancmd] NewScan: " + made.err.Text());
  }
  ScanSession& session = *made.value;
  cloudValid = session.Summary().CloudValid;

  if (deep)
    PrintColor(Color::Yellow, T("[*] deep scan mode is activated, the scanning speed is slow, please be patient"));
  PrintColor(Color::Green, Sprintf(T("[*] start prescanning at %v"), {ClockText(Clock::now())}));
  {
    Spinner spin;
    spin.Start();
    session.PreScan(dirs);
    spin.Stop();
  }
  const auto t1 = std::chrono::steady_clock::now();
  PrintColor(Color::Green, Sprintf(T("[*] start scanning at %v"), {ClockText(Clock::now())}));

  // The result store comes before the tasks, so that a store that cannot be
  // made ends the command while no task is running yet.
  const std::string dbPath = DbPath();
  auto made_db = NewSQLiteWriter(dbPath);
  if (made_db.err) {
    LogError("[main:scan] NewSQLiteWrite " + dbPath + " error: " + made_db.err.Text());
    fatal("[main:scan] NewSQLiteWrite " + dbPath + " error: " + made_db.err.Text());
  }
  std::unique_ptr<DBWriter> db = std::move(made_db.value);
  struct CloseStore {
    DBWriter* w;
    ~CloseStore() { w->Close(); }
  } closeStore{db.get()};

  // The completion flag: set by the percent task, read by the render task.
  std::atomic<bool> completed{false};
  std::mutex wakeMu;
  std::condition_variable wake;
  auto complete = [&] {
    {
      std::lock_guard<std::mutex> lk(wakeMu);
      completed = true;
    }
    wake.notify_all();
  };

  std::thread render([&] {
    RunArmed("scan render", [&] {
      LogDebug("[main:scan.render] start");
      ProgressRenderer progress;
      for (;;) {
        int64_t planned = session.FileCount();
        int64_t processed = session.ProcessCount();
        auto elapsed = std::chrono::steady_clock::now() - t1;
        bool finished = completed.load();
        LogDebug(Sprintf(
            "[main.scan.render] planned(%d), processed(%d), elapsed(%v), finished(%v)",
            {std::to_string(planned), std::to_string(processed),
             GoDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)), finished ? "true" : "false"}));
        if (planned != 0)
          PrintRaw(progress.Next(planned, processed, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
        if (finished) break;
        // Once a second; the completion wakes it at once for the final line.
        std::unique_lock<std::mutex> lk(wakeMu);
        wake.wait_for(lk, std::chrono::seconds(1), [&] { return completed.load(); });
      }
      LogDebug("[main:scan.render] stop");
    });
  });
  std::thread scan([&] {
    RunArmed("scan", [&] {
      LogDebug("[main:scan.scan] start");
      session.Scan();
      session.Close();
      LogDebug("[main:scan.scan] stop");
    });
  });

  if (Error e = db->BeginWrite()) printErrorLine(e);

  LogDebug("run wait percent");
  std::thread percent([&] {
    LogDebug("[main:scan.percent] start");
    while (auto v = session.Percent().Pop()) {
      LogDebug("recv percent " + std::to_string(*v) + " true");
      if (*v >= 100) {
        if (!completed.load()) {
          LogDebug("recv percent, uniprogress before Stoped ");
          complete();
          LogDebug("recv percent, uniprogressStoped ");
        }
      } else {
        LogDebug("recv percent " + std::to_string(*v));
      }
    }
    // A queue closed without its final 100 must not leave the render task waiting forever.
    if (!completed.load()) complete();
    LogDebug("[main:scan.percent] stop");
  });
  std::thread output([&] {
    LogDebug("[main:scan.output] start");
    while (auto r = session.Output().Pop()) {
      if (*r) onRecvSrf(**r, *db);
    }
    LogDebug("[main:scan.output] stop");
  });
  percent.join();
  output.join();
  // The percent task has set the completion flag, so the render task draws its
  // last progress line and ends. Waiting for it before anything else is printed
  // keeps that line from landing after a log line or inside the table.
  render.join();

  if (Error e = db->CommitWrite()) printErrorLine(e);

  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count();
  rpt = session.Summary();
  rpt.Seconds = seconds;
  rpt.AppVersion = FullVersion();
  (void)db->WriteReport(rpt);

  if (Error e = session.Report("scan_result", rpt.ToJSON(), FullVersion())) {
    LogError("cloud invalid error: " + e.Text() + "\n");
    if (e.Is(ErrCloudInvalid())) cloudValid = false;
  }

  if (Error e = Dump(joinPath(outDir, "result.csv"))) {
    LogError(e.Text());
  } else {
    PrintRaw("\n");
  }
  PrintRaw("\n");
  scan.join();
  return kExitSuccess;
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
