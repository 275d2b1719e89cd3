// The scan and deepscan commands: load the configuration, unpack the rules,
// run one scan session with its four tasks (render, scan, percent, output),
// store the verdicts and the summary in data.db, and end with the summary
// table and result.csv.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/config.h"
#include "common/error.h"
#include "common/io.h"
#include "engine/options.h"
#include "engine/seams.h"
#include "engine/verdict.h"
#include "store/jsonl.h"

namespace qz {

class DBWriter;
class FolderLock;
class NScanner;
class ScanSession;
class ScanTasks;

class ScanCmd : public Command {
 public:
  explicit ScanCmd(bool deep) : deep(deep) {}

  std::string Name() const override;
  std::string Synopsis() const override;
  std::string Usage() const override;
  void SetFlags(FlagSet& fs) override;
  int Execute(const ContextPtr& ctx, FlagSet& fs) override;

  // Prints the summary table and, when anything was found, writes the CSV report.
  Error Dump(const std::string& csvPath);

  // Stores one judged verdict: black and suspicious ones, nothing else. A
  // stored one also goes to result.jsonl and counts for -fail-on.
  void onRecvSrf(const ScanResult& r, DBWriter& w);
  // kExitFindings when -fail-on names a level that a stored finding reaches, else kExitSuccess.
  int exitStatus() const;

  // Test access to the summary that Dump reads.
  void SetSummaryForTest(const ScanRpt& r, bool cloud) {
    rpt = r;
    cloudValid = cloud;
  }

 private:
  // The steps of a scan, in the order execute runs them.
  int execute(FlagSet& fs);
  Config loadConfiguration();
  // Keeps the targets that are folders that can be listed and names every
  // other one in an error line; returns how many were dropped.
  size_t checkTargets(std::vector<std::string>& dirs);
  // One scan per result folder: locks the folder of data.db (and that of
  // result.csv when it is another). False, after a clear message, when
  // another scan holds one of them.
  bool lockResultFolders(std::vector<std::unique_ptr<FolderLock>>& locks);
  // SIGINT/SIGTERM (from the interrupt watcher's thread): stops the running
  // session, or the one about to run.
  void onInterrupt(int sig);
  void setActiveSession(ScanSession* s);
  bool openRules();
  std::unique_ptr<NScanner> makeEngine();
  std::unique_ptr<ScanSession> makeSession(NScanner& scanner, const Config& cfg);
  void prescan(ScanSession& session, const std::vector<std::string>& dirs);
  std::unique_ptr<DBWriter> openDatabase();
  void runTasks(ScanTasks& tasks, DBWriter& db);
  void storeSummary(ScanSession& session, DBWriter& db, int64_t seconds);
  void writeReport();

  bool cloudValid = false;
  bool deep = false;
  bool full = false;  // -full: no verdict is kept from the last scan
  ScanRpt rpt;
  ScanOption scanOpt;
  std::string ruleVersion;
  std::string ruleDigest;  // of the rule set, for the incremental state's key
  std::string outDir;
  std::string cacheDB;
  std::string failOn;  // -fail-on: "", "black" or "suspicious"
  bool nice = false;   // -nice
  int64_t storedBlack = 0;
  int64_t storedSusp = 0;
  JsonlReport jsonl;
  std::unique_ptr<Reader> ruleReader;
  std::unique_ptr<Reader> sruleReader;
  // The session a signal stops, and the first signal received (under activeMu_).
  std::mutex activeMu_;
  ScanSession* active_ = nullptr;
  int interruptSig_ = 0;
};

// deepscan: the scan command with deep PHP decoding on by default.
class DeepscanCmd : public Command {
 public:
  DeepscanCmd() : scan_(true) {}
  std::string Name() const override;
  std::string Synopsis() const override;
  std::string Usage() const override;
  void SetFlags(FlagSet& fs) override;
  int Execute(const ContextPtr& ctx, FlagSet& fs) override { return scan_.Execute(ctx, fs); }
  Error Dump(const std::string& csvPath) { return scan_.Dump(csvPath); }

 private:
  ScanCmd scan_;
};

// The banner printed before a scan.
void showBanner();

// True when `newest` is a higher release than `current`, both read as
// major.minor.revision and compared numerically; false when either is malformed.
bool VersionNewer(const std::string& newest, const std::string& current);

// Reports the result of the version check before a scan: a warning when the
// check failed, the green notice and the white hint when the release is newer
// than this one, nothing otherwise.
void noticeNewVersion(const Result<std::string>& newest);

// The collaborators a scan session is given (cloud judger, PHP and ASP
// decoders). Defined in app/collaborators.cpp.
SessionCollaborators MakeCollaborators();

}  // namespace qz
