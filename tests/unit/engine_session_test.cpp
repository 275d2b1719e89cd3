// qz-test-libs: qz_engine
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/crypto.h"
#include "engine/errors.h"
#include "engine/judger.h"
#include "engine/session.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::CompileRules;
using testing::TempDir;
using testing::WriteFile;

// Builds the scanner every session test uses from kMarkRules, with "2024.1" as the rule_version
// value that later shows up as the report's RuleVersion; if the build fails, the test program
// aborts rather than running on without a scanner.
std::unique_ptr<NScanner> newScanner() {
  StringReader r(CompileRules(testing::kMarkRules, std::string("2024.1")));
  auto s = NewScanner(r, nullptr);
  if (!s.ok()) std::abort();
  return std::move(s.value);
}

// Everything a session gave back.
struct SessionRun {
  // Results in the order Output handed them out, which the tests compare directly against the
  // expected walk order.
  std::vector<ResultPtr> out;
  // Every value Percent gave, in order, including the closing 100.
  std::vector<int> percent;
  ScanRpt rpt;
  // Read from the session after Close, so they hold the totals of the whole scan.
  int64_t fileCount = 0, processCount = 0;
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& r : out) n.push_back(r->FileName);
    return n;
  }
  // Returns the first result for that exact path, or null when no result carries it.
  const ScanResult* find(const std::string& name) const {
    for (auto& r : out)
      if (r->FileName == name) return r.get();
    return nullptr;
  }
};

// Runs Scan in its own task while this one drains Output and Percent, as the
// scan command does. `between` runs after PreScan.
SessionRun runSession(ScanSession& s, const std::vector<std::string>& folders,
                      const std::function<void()>& between = {}) {
  SessionRun run;
  // PreScan comes first: it counts the planned files that the percentages are measured against, so
  // anything `between` creates afterwards is met only by Scan.
  s.PreScan(folders);
  if (between) between();
  // Scan runs on its own thread while this thread and outTask pop from both queues at once; each
  // Pop waits for a value and gives an empty optional once its queue has ended, which is what ends
  // both loops.
  std::thread scanTask([&] { s.Scan(); });
  std::thread outTask([&] {
    while (auto r = s.Output().Pop()) run.out.push_back(std::move(*r));
  });
  while (auto p = s.Percent().Pop()) run.percent.push_back(*p);
  // Both drains have ended before Scan is joined, so Close and the reads below see a finished
  // scan.
  outTask.join();
  scanTask.join();
  s.Close();
  run.rpt = s.Summary();
  run.fileCount = s.FileCount();
  run.processCount = s.ProcessCount();
  return run;
}

class Session : public ::testing::Test {
 protected:
  // Each test gets a fresh scanner, so decoders one test installs on its Yara scanner do not carry
  // over to the next.
  void SetUp() override {
    scanner = newScanner();
    opt.CacheName = dir / "no-such-dir/cache.db";  // pass-through judger unless a test sets it
  }
  // EXPECT rather than ASSERT, since gtest's ASSERT can only be used in functions returning void.
  std::unique_ptr<ScanSession> newScan(const SessionCollaborators& c = {}) {
    auto s = scanner->NewScan(opt, c);
    EXPECT_TRUE(s.ok());
    return std::move(s.value);
  }
  std::unique_ptr<NScanner> scanner;
  ScanOption opt;
  TempDir dir;
};

TEST_F(Session, WalksScansAndCounts) {
  const std::string root = dir / "site";
  WriteFile(root + "/a.php", "<?php BLACKMARK");
  WriteFile(root + "/b.asp", "SUSPMARK");
  // Skipped through the ".JPG" entry set below, which matches because the extensions end up
  // compared in lower case (see the last check).
  WriteFile(root + "/c.jpg", "BLACKMARK");  // extension skipped
  WriteFile(root + "/d.JSP", "clean");
  // Names are ordered bytewise, and uppercase 'Z' sorts before lowercase 'a', so this file is
  // expected first.
  WriteFile(root + "/Z/f.html", "BLACKMARK");  // "Z" sorts before "a"
  WriteFile(root + "/sub/e.txt", "clean");
  // None of the three links nor the FIFO appear among the expected names, so the walk follows none
  // of them.
  std::filesystem::create_directory_symlink("..", root + "/sub/loop");  // a loop
  std::filesystem::create_symlink("../a.php", root + "/sub/link.php");
  std::filesystem::create_directory_symlink("/etc", root + "/sub/etc");
  ASSERT_EQ(mkfifo((root + "/sub/pipe").c_str(), 0644), 0);
  opt.ExcludeExts = {".JPG"};

  auto s = newScan();
  SessionRun run = runSession(*s, {root});
  EXPECT_EQ(run.names(), (std::vector<std::string>{root + "/Z/f.html", root + "/a.php", root + "/b.asp",
                                                   root + "/d.JSP", root + "/sub/e.txt"}));
  EXPECT_EQ(run.find(root + "/a.php")->Type, RTYPE_BLACK);
  EXPECT_EQ(run.find(root + "/a.php")->MD5, Md5Hex("<?php BLACKMARK"));
  EXPECT_EQ(run.find(root + "/b.asp")->Type, RTYPE_SUSP);
  EXPECT_EQ(run.find(root + "/d.JSP")->Type, RTYPE_WHITE);
  // Seven values for six counted files: they fit done*100/(planned+1), truncated, e.g. 1*100/7 =
  // 14 and 6*100/7 = 85, then a closing 100.
  EXPECT_EQ(run.percent, (std::vector<int>{14, 28, 42, 57, 71, 85, 100}));  // 6 planned files
  // Six files are counted although five results come out, so one counted file gives no result.
  EXPECT_EQ(run.rpt.FileTotal, 6);
  EXPECT_EQ(run.fileCount, 6);
  EXPECT_EQ(run.processCount, 6);
  EXPECT_EQ(run.rpt.BlackCount, 2);
  EXPECT_EQ(run.rpt.SuspCount, 1);
  EXPECT_EQ(run.rpt.WhiteCount, 2);
  EXPECT_EQ(run.rpt.Matched, (std::map<std::string, int64_t>{{"", 2}, {"r1", 2}, {"r2", 1}}));
  EXPECT_TRUE(run.rpt.BWMatched.empty());
  EXPECT_EQ(run.rpt.RuleVersion, "2024.1");
  EXPECT_FALSE(run.rpt.CloudValid);
  EXPECT_TRUE(run.rpt.ScanStart.set);
  EXPECT_TRUE(run.rpt.ScanEnd.set);
  // NewScan rewrote the fixture's own option list in lower case, the same list that made ".JPG"
  // skip c.jpg.
  EXPECT_EQ(opt.ExcludeExts, std::vector<std::string>{".jpg"});
}

TEST_F(Session, FileAddedAfterCounting) {
  const std::string root = dir / "site";
  WriteFile(root + "/1.txt", "x");
  WriteFile(root + "/2.txt", "x");
  auto s = newScan();
  // The two extra files are written after PreScan counted the folder.
  SessionRun run = runSession(*s, {root}, [&] {
    WriteFile(root + "/3.txt", "x");
    WriteFile(root + "/4.txt", "x");
  });
  // Two planned, four met: the values fit done*100/(max(planned, done)+1), so 1*100/3 = 33,
  // 2*100/3 = 66, then 3*100/4 = 75, 4*100/5 = 80, and the closing 100.
  EXPECT_EQ(run.percent, (std::vector<int>{33, 66, 75, 80, 100}));
  EXPECT_EQ(run.rpt.FileTotal, 4);
  EXPECT_EQ(run.fileCount, 4);
  EXPECT_EQ(run.out.size(), 4u);
}

TEST_F(Session, NoFilesGivesOnlyTheFinalPercent) {
  std::filesystem::create_directory(dir / "empty");
  auto s = newScan();
  SessionRun run = runSession(*s, {dir / "empty"});
  // With nothing planned or met, the closing 100 is the only value.
  EXPECT_EQ(run.percent, std::vector<int>{100});
  EXPECT_TRUE(run.out.empty());
}

TEST_F(Session, RootsAreFiltered) {
  // Lies under the folder given to SetProgramDir below, so this root is dropped.
  WriteFile(dir / "opt/qz/data/x.php", "BLACKMARK");  // under the program's folder
  // Shares only its leading text with the program folder, yet the expected Dirs drop this root
  // too.
  WriteFile(dir / "opt/qzx/y.php", "BLACKMARK");      // same text prefix
  WriteFile(dir / "www/index.php", "BLACKMARK");
  WriteFile(dir / "single.php", "SUSPMARK");
  // A root that is itself a symbolic link stays in Dirs but gives no files.
  std::filesystem::create_directory_symlink(dir / "www", dir / "wwwlink");
  const std::string oldWd = std::filesystem::current_path();
  // Relative roots such as "www" resolve against the working folder, so the test moves into the
  // scratch folder and moves back before checking.
  std::filesystem::current_path(dir.path());

  auto s = newScan();
  // SetProgramDir is reached through the concrete NScan type and is called before PreScan filters
  // the roots.
  static_cast<NScan&>(*s).SetProgramDir(dir / "opt/qz");
  SessionRun run = runSession(*s, {"/proc/", "/nonexistent", dir / "opt/qz/data", dir / "opt/qzx", "www", "./www/",
                                   dir / "wwwlink", dir / "single.php", "www"});
  std::filesystem::current_path(oldWd);

  // /proc/, the missing folder and both roots under opt are gone; the rest keep the spelling they
  // were given, and the repeated "www" stays twice.
  EXPECT_EQ(static_cast<NScan&>(*s).Dirs(),
            (std::vector<std::string>{"www", "./www/", dir / "wwwlink", dir / "single.php", "www"}));
  // Relative roots give relative (cleaned) paths; a linked root yields nothing; duplicates count twice.
  EXPECT_EQ(run.names(),
            (std::vector<std::string>{"www/index.php", "www/index.php", dir / "single.php", "www/index.php"}));
  // Three copies of www/index.php plus single.php; the linked root adds nothing.
  EXPECT_EQ(run.rpt.FileTotal, 4);
}

TEST_F(Session, RelativeSystemNameIsNotFiltered) {
  WriteFile(dir / "proc/1.txt", "x");
  const std::string oldWd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto s = newScan();
  // A relative "proc" names the scratch folder's proc, not /proc, so it is scanned.
  SessionRun run = runSession(*s, {"proc"});
  std::filesystem::current_path(oldWd);
  EXPECT_EQ(run.names(), std::vector<std::string>{"proc/1.txt"});
}

TEST_F(Session, LocalCacheOverturns) {
  const std::string root = dir / "site";
  WriteFile(root + "/black.php", "BLACKMARK");
  WriteFile(root + "/white.php", "harmless");
  WriteFile(root + "/plain.php", "plain");
  {
    // The block closes the cache before the session opens the same file.
    SimpleBoltCacheR c(dir / "cache.db");
    ASSERT_TRUE(c.Ping().ok());
    ASSERT_TRUE(c.Begin(true).ok());
    // Marks the MD5 of the black rule's text as white and that of harmless text as black, so both
    // verdicts get turned over.
    ASSERT_TRUE(c.Set(Md5Hex("BLACKMARK"), "w").ok());
    ASSERT_TRUE(c.Set(Md5Hex("harmless"), "b").ok());
    ASSERT_TRUE(c.Commit().ok());
  }
  // An existing cache replaces the pass-through judger the fixture set up.
  opt.CacheName = dir / "cache.db";
  auto s = newScan();
  SessionRun run = runSession(*s, {root});
  // black.php was turned white and is not output; white.php was turned black; plain.php stays
  // white.
  ASSERT_EQ(run.names(), std::vector<std::string>{root + "/white.php"});  // only black and suspicious come out
  EXPECT_EQ(run.out[0]->Type, RTYPE_BLACK);
  EXPECT_EQ(run.out[0]->Judge, JTYPE_LOCALMD5);
  // One black and one white verdict from the cache make MatchCount 2.
  EXPECT_EQ(run.rpt.JbCount, 1);
  EXPECT_EQ(run.rpt.JwCount, 1);
  EXPECT_EQ(run.rpt.MatchCount, 2);
  EXPECT_EQ(run.rpt.BlackCount, 1);
  // plain.php plus the overturned black.php.
  EXPECT_EQ(run.rpt.WhiteCount, 2);
  // The rule whose match the cache overturned is counted under r1 and under the empty key.
  EXPECT_EQ(run.rpt.BWMatched, (std::map<std::string, int64_t>{{"", 1}, {"r1", 1}}));
}

TEST_F(Session, ReportWithoutCloudAndCloseWithoutScan) {
  auto s = newScan();
  Error e = s->Report("scan_result", "{}", "1.0");
  EXPECT_TRUE(e.Is(ErrCloudInvalid()));
  EXPECT_EQ(e.Text(), "cloud invalid");
  // Is compares error identity, not text: a new error with the same words does not match.
  EXPECT_FALSE(Error::New("cloud invalid").Is(ErrCloudInvalid()));
  EXPECT_EQ(ErrDone().Text(), "DONE");
  s->PreScan({dir.path()});
  // Close ends both queues even though Scan never ran, so these Pops return at once instead of
  // waiting.
  s->Close();  // Scan never ran: returns, and the queues end
  EXPECT_FALSE(s->Output().Pop().has_value());
  EXPECT_FALSE(s->Percent().Pop().has_value());
  s->Scan();  // too late: does nothing
}

struct FakeCloud : CloudAPI {
  // Records each event as "name|data|version" and always succeeds.
  Error ReportEvent(const std::string& e, const std::string& d, const std::string& v) override {
    events.push_back(e + "|" + d + "|" + v);
    return Error();
  }
  void Destroy() override { ++destroyed; }
  std::vector<std::string> events;
  int destroyed = 0;
};

struct FakeDecoder : Decoder {
  // The counter belongs to the test, so it outlives the decoder that bumps it.
  FakeDecoder(std::string n, int* destroyed) : name(std::move(n)), destroyed(destroyed) {}
  Error DecodeFromFile(const ContextPtr&, const std::string&, Writer&) override { return Error(); }
  Error DecodeFromStream(const ContextPtr&, Reader&, Writer&) override { return Error(); }
  void Destroy() override { ++*destroyed; }
  std::string Name() const override { return name; }
  std::string name;
  int* destroyed;
};

TEST_F(Session, CollaboratorsPlugIn) {
  auto cloud = std::make_shared<FakeCloud>();
  CloudJudgerOptions seen;
  int extDestroyed = 0, deepDestroyed = 0, aspDestroyed = 0;
  std::vector<DeepClientOptions> deepCalls;
  SessionCollaborators c;
  // Keeps the options the session passed and returns a dummy judger paired with the shared
  // FakeCloud.
  c.cloudJudger = [&](ScanRpt& rpt, const CloudJudgerOptions& o) -> Result<CloudJudgerBundle> {
    seen = o;
    return CloudJudgerBundle{NewDummyJudger(rpt), cloud};
  };
  // The name reads back as "PHP:" plus the binary path, which shows which factory built the
  // decoder and with what.
  c.externalPhp = [&](const std::string& path, const std::string& name) -> std::unique_ptr<Decoder> {
    return std::make_unique<FakeDecoder>(name + ":" + path, &extDestroyed);
  };
  c.deepClient = [&](const DeepClientOptions& o) -> std::unique_ptr<Decoder> {
    deepCalls.push_back(o);
    return std::make_unique<FakeDecoder>("phpdeep-client", &deepDestroyed);
  };
  c.aspDecoder = [&] { return std::make_unique<FakeDecoder>("ASP", &aspDestroyed); };

  // The PHP binary only has to exist; with a missing path, as in the next test, no PHP decoder is
  // installed.
  WriteFile(dir / "php-bin", "");
  opt.ApiDomain = "https://api.example";
  opt.CacheName = "cache-name.db";
  opt.PHPBin = dir / "php-bin";
  opt.MinSsdeepThresHold = 75;
  // Decoders are installed on the scanner's Yara scanner, so they outlive each session and a later
  // session's decoder replaces an earlier one.
  YaraScanner& y = scanner->Yara();
  {
    auto s = newScan(c);
    EXPECT_EQ(seen.API, "https://api.example");
    EXPECT_EQ(seen.Cache, "cache-name.db");
    // Not set by the test, so 128 comes from the session itself.
    EXPECT_EQ(seen.UploadLimit, 128);
    ASSERT_TRUE(y.phpDecoder);
    EXPECT_EQ(y.phpDecoder->Name(), "PHP:" + (dir / "php-bin"));
    ASSERT_TRUE(y.aspDecoder);
    EXPECT_EQ(y.ssdeepMinThresHold, 75);
    EXPECT_TRUE(s->Summary().CloudValid);
    EXPECT_TRUE(s->Report("scan_result", "{}", "1.2").ok());
    EXPECT_EQ(cloud->events, std::vector<std::string>{"scan_result|{}|1.2"});
    // No folders; this only drives Scan and Close so the cloud gets released.
    SessionRun run = runSession(*s, {});
    EXPECT_EQ(cloud->destroyed, 1);
  }
  // Deep mode replaces the external decoder; the worker count comes from the environment.
  opt.PHPDeep = true;
  // Each pass builds a session whose deep client takes its worker count from QZ_PHPDEEP_BATCH: "3"
  // gives 3, "x" gives 0 and "-2" is passed on as -2.
  for (const char* env : {"3", "x", "-2"}) {
    setenv("QZ_PHPDEEP_BATCH", env, 1);
    auto s = newScan(c);
    s->Close();
  }
  unsetenv("QZ_PHPDEEP_BATCH");
  ASSERT_EQ(deepCalls.size(), 3u);
  EXPECT_EQ(deepCalls[0].workers, 3);
  EXPECT_EQ(deepCalls[1].workers, 0);
  EXPECT_EQ(deepCalls[2].workers, -2);
  EXPECT_EQ(deepCalls[0].args, std::vector<std::string>{"-stdin"});
  EXPECT_EQ(deepCalls[0].perRequest, std::chrono::milliseconds(3000));
  EXPECT_EQ(y.phpDecoder->Name(), "phpdeep-client");
  // Only the first session built an external decoder, replaced by the first deep client; deep mode
  // built none.
  EXPECT_EQ(extDestroyed, 1);
  EXPECT_EQ(deepDestroyed, 2);  // each new client replaced the one before
  // Four sessions each built an ASP decoder and each replaced the one before, so three were
  // destroyed and the fourth is still installed.
  EXPECT_EQ(aspDestroyed, 3);
}

TEST_F(Session, MissingOrFailingCollaboratorsFallBack) {
  SessionCollaborators c;
  // A failing cloud factory leaves the session without a cloud instead of failing NewScan.
  c.cloudJudger = [](ScanRpt&, const CloudJudgerOptions&) -> Result<CloudJudgerBundle> {
    return Error::New("service absent");
  };
  opt.CacheName = dir / "cache.db";
  opt.PHPBin = dir / "no-such-php";
  opt.PHPDeep = true;  // but no deep client factory
  auto s = newScan(c);
  EXPECT_FALSE(s->Summary().CloudValid);
  // The local judger was opened in place of the cloud one.
  EXPECT_TRUE(std::filesystem::exists(dir / "cache.db"));  // the local judger opened it
  // PHPBin names no file and deep mode has no client factory, so no PHP decoder; there is no ASP
  // factory either.
  EXPECT_FALSE(scanner->Yara().phpDecoder);
  EXPECT_FALSE(scanner->Yara().aspDecoder);
  EXPECT_TRUE(s->Report("k", "d", "v").Is(ErrCloudInvalid()));
  s->Close();
}

// Runs `fn` in a child process after `prepare` succeeded there, and returns
// what `fn` returned ("child failed" when the child did not end well).
std::string runInChild(const std::function<bool()>& prepare, const std::function<std::string()>& fn) {
  int fds[2];
  // The child's result comes back through this pipe, since expectations checked in the child would
  // never reach the test run.
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // _exit skips the child's copy of exit handlers and buffered output; exit code 3 marks a
    // failed prepare.
    if (!prepare()) _exit(3);
    std::string out = fn();
    (void)!write(fds[1], out.data(), out.size());
    _exit(0);
  }
  // The parent closes its write end, or read would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads to end of file before waitpid, so a child writing more than the pipe holds is not left
  // blocked.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal or any nonzero exit, a failed prepare included, gives "child failed".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return out;
}

// Runs `fn` in a child process that cannot bypass permission bits (as root it
// drops to the user nobody) and returns what it printed.
std::string runUnprivileged(const std::function<std::string()>& fn) {
  // A process that is not root needs no change; as root, groups are dropped before the user, since
  // after setuid the process could no longer change its groups.
  return runInChild(
      [] { return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0); }, fn);
}

TEST_F(Session, UnreadableEntriesArePassedOver) {
  const std::string root = dir / "site";
  WriteFile(root + "/a/1.txt", "x");
  WriteFile(root + "/locked/2.php", "BLACKMARK");
  WriteFile(root + "/noread.php", "BLACKMARK");
  WriteFile(root + "/z.txt", "x");
  // Mode 0 keeps the walk out of the folder and keeps the file from being read; root would bypass
  // these bits, hence runUnprivileged.
  chmod((root + "/locked").c_str(), 0);
  chmod((root + "/noread.php").c_str(), 0);

  // Lines are built in the child and compared here in the parent.
  std::string out = runUnprivileged([&] {
    std::ostringstream os;
    DoWalkDir(root, [&](const std::string& p) { os << "walk " << p << "\n"; });
    // No collaborators, so the scan uses the fixture's pass-through judger.
    auto s = scanner->NewScan(opt);
    SessionRun run = runSession(*s.value, {root});
    for (auto& r : run.out) os << "verdict " << r->FileName << " " << r->Type << " [" << r->MD5 << "]\n";
    os << "total " << run.rpt.FileTotal << "\n";
    return os.str();
  });
  // locked/2.php never appears; noread.php is walked and gets a verdict with an empty MD5 because
  // it could not be read; the total is 3.
  const std::string want = "walk " + root + "/a/1.txt\n" + "walk " + root + "/noread.php\n" + "walk " + root +
                           "/z.txt\n" + "verdict " + root + "/a/1.txt 2 [" + Md5Hex("x") + "]\n" + "verdict " + root +
                           "/noread.php 2 []\n" + "verdict " + root + "/z.txt 2 [" + Md5Hex("x") + "]\n" + "total 3\n";
  EXPECT_EQ(out, want);
}

// A tree deeper than the descriptor limit is walked whole and in the same
// order: deep levels let their own descriptor go while they walk a subfolder.
TEST(Walk, TreeDeeperThanDescriptorLimit) {
  TempDir dir;
  std::string d = dir / "deep";
  // 150 levels, each holding a.txt, z.txt and a subfolder m: 300 files in all.
  for (int i = 0; i < 150; ++i) {
    WriteFile(d + "/a.txt", "x");
    WriteFile(d + "/z.txt", "x");
    d += "/m";
  }
  auto walk = [&](rlim_t limit) {
    return runInChild(
        [&] {
          rlimit rl{limit, limit};
          // A limit of 0 leaves the descriptor limit as it is, giving the reference walk.
          return limit == 0 || setrlimit(RLIMIT_NOFILE, &rl) == 0;
        },
        [&] {
          std::string out;
          // Strips the scratch folder so each line starts at /deep.
          DoWalkDir(dir / "deep", [&](const std::string& p) { out += p.substr(dir.path().size()) + "\n"; });
          return out;
        });
  };
  const std::string unlimited = walk(0);
  EXPECT_EQ(std::count(unlimited.begin(), unlimited.end(), '\n'), 300);
  // Depth-first in name order: a level's a.txt, then the whole m subtree, then its z.txt.
  EXPECT_EQ(unlimited.substr(0, 28), "/deep/a.txt\n/deep/m/a.txt\n/d");
  // 24 descriptors are far fewer than the 150 levels.
  EXPECT_EQ(walk(24), unlimited);   // fewer descriptors than the levels that hold one
  EXPECT_EQ(walk(100), unlimited);  // more
}

TEST(Paths, CleanJoinDir) {
  struct Case {
    const char *in, *clean;
  } cases[] = {{"", "."},         {"./www/", "www"}, {"/a//b/./c/..", "/a/b"}, {"/..", "/"}, {"../x/../..", "../.."},
               {"a/../..", ".."}, {"/", "/"}};
  // Cleaning collapses repeated slashes and "." parts, resolves ".." lexically, stops at "/" for
  // absolute paths, keeps leading ".." for relative ones and turns an empty path into ".".
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.clean) << c.in;
  EXPECT_EQ(JoinPath("/srv", "www"), "/srv/www");
  // The joined path is cleaned, so "../" climbs out of /srv.
  EXPECT_EQ(JoinPath("/srv/", "../www/"), "/www");
  EXPECT_EQ(JoinPath("", "www/"), "www");
  EXPECT_EQ(DirOfPath("/opt/qz/qz"), "/opt/qz");
  EXPECT_EQ(DirOfPath("qz"), ".");
  EXPECT_EQ(DirOfPath("./qz"), ".");
  EXPECT_EQ(DirOfPath("/qz"), "/");
}

}  // namespace
}  // namespace qz
