// qz-test-libs: qz_engine
// Incremental rescans and the reuse of verdicts by content, through whole scan
// sessions: what a session hands the judging stage must be what a full scan
// would hand it, and a stored verdict is used only while the file is unchanged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/scan_state.h"
#include "engine/session.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::unique_ptr<NScanner> newScanner() {
  StringReader r(testing::CompileRules(testing::kMarkRules, std::string("2024.1")));
  auto s = NewScanner(r, nullptr);
  if (!s.ok()) std::abort();
  return std::move(s.value);
}

// Every verdict a session handed on (the pass-through judger passes all), as JSON, in walk order.
std::vector<std::string> scan(NScanner& scanner, ScanOption& opt, const std::string& root, int threads,
                              bool byContent = true) {
  auto made = scanner.NewScan(opt);
  EXPECT_TRUE(made.ok());
  auto& s = static_cast<NScan&>(*made.value);
  s.SetScanThreads(threads);
  if (!byContent) scanner.Yara().contentVerdicts.reset();
  s.PreScan({root});
  std::vector<std::string> out;
  std::thread task([&] { s.Scan(); });
  std::thread outTask([&] {
    while (auto r = s.Output().Pop()) out.push_back((*r)->ToJSON());
  });
  while (s.Percent().Pop()) {
  }
  outTask.join();
  task.join();
  s.Close();
  return out;
}

// Replaces the stored verdict of `path` by a black one of rule "planted".
void plant(const std::string& state, const std::string& path) {
  ScanResult fake;
  fake.Type = RTYPE_BLACK;
  fake.Rule = "planted";
  fake.Description = "planted";
  fake.MD5 = "0123456789abcdef0123456789abcdef";
  const std::string blob = EncodeVerdict(fake);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(state.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE files SET verdict = ? WHERE path = ?", -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st, 2, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  EXPECT_EQ(sqlite3_changes(db), 1) << path;
  sqlite3_finalize(st);
  sqlite3_close(db);
}

bool planted(const std::vector<std::string>& out, const std::string& path) {
  for (const std::string& j : out)
    if (j.find("\"planted\"") != std::string::npos && j.find("\"" + path + "\"") != std::string::npos) return true;
  return false;
}

class IncrementalScan : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    opt.CacheName = dir / "no-such-dir/cache.db";  // pass-through judger
    opt.StatePath = dir / "state.db";
    opt.StateTag = "rules-a";
    root = dir / "site";
    WriteFile(root + "/a.php", "<?php echo 'clean one';");
    WriteFile(root + "/b.txt", "BLACKMARK");
    WriteFile(root + "/sub/c.asp", "SUSPMARK");
    WriteFile(root + "/sub/d.txt", "clean two");
    // Files changed within the last two seconds are read again by every scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  std::vector<std::string> run(bool byContent = true) { return scan(*scanner, opt, root, GetParam(), byContent); }

  std::unique_ptr<NScanner> scanner = newScanner();
  ScanOption opt;
  TempDir dir;
  std::string root;
};

TEST_P(IncrementalScan, KeepsVerdictsOfUnchangedFilesOnlyAndGivesTheFullScansResults) {
  opt.FullScan = true;
  const std::vector<std::string> full = run(false);
  ASSERT_EQ(full.size(), 4u);
  opt.FullScan = false;
  EXPECT_EQ(run(), full);  // from the state: the same verdicts in the same order

  // A planted stored verdict comes out: the file was not read again.
  plant(opt.StatePath, root + "/a.php");
  EXPECT_TRUE(planted(run(), root + "/a.php"));

  // Its content changes (same size) and its modification time is put back:
  // the change time moved, so it is read again.
  struct stat before;
  ASSERT_EQ(::stat((root + "/a.php").c_str(), &before), 0);
  WriteFile(root + "/a.php", "<?php echo 'CLEAN ONE';");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/a.php").c_str(), times, 0), 0);
  std::vector<std::string> after = run();
  EXPECT_FALSE(planted(after, root + "/a.php"));
  EXPECT_EQ(after.size(), 4u);

  // Another rule set (or version, or option) drops every stored verdict; so does a full scan.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  (void)run();
  plant(opt.StatePath, root + "/sub/d.txt");
  opt.StateTag = "rules-b";
  EXPECT_FALSE(planted(run(), root + "/sub/d.txt"));
  plant(opt.StatePath, root + "/sub/d.txt");
  EXPECT_TRUE(planted(run(), root + "/sub/d.txt"));
  opt.FullScan = true;
  EXPECT_FALSE(planted(run(), root + "/sub/d.txt"));
  opt.FullScan = false;
  opt.PHPDeep = true;  // an option that changes verdicts
  plant(opt.StatePath, root + "/sub/d.txt");
  EXPECT_FALSE(planted(run(), root + "/sub/d.txt"));

  // A removed file leaves the state, a new one is read.
  ASSERT_EQ(::unlink((root + "/b.txt").c_str()), 0);
  WriteFile(root + "/e.txt", "BLACKMARK");
  std::vector<std::string> changed = run();
  ASSERT_EQ(changed.size(), 4u);
  EXPECT_NE(changed[1].find("\"" + root + "/e.txt\""), std::string::npos);
  EXPECT_NE(changed[1].find("\"r1\""), std::string::npos);
}

TEST_P(IncrementalScan, CopiesTakeTheFirstCopysVerdictAsAFullMatchWouldGiveIt) {
  opt.StatePath.clear();
  for (const char* copy : {"/x1/b.txt", "/x2/b.txt", "/x3/c.asp", "/x4/d.txt", "/x5/b.php"})
    WriteFile(root + copy, std::string(copy).ends_with("c.asp") ? "SUSPMARK"
                           : copy[4] == 'd'                     ? "clean two"
                                                                : "BLACKMARK");
  const std::vector<std::string> matched = run(false);
  const std::vector<std::string> reused = run();
  EXPECT_EQ(reused, matched);
  ASSERT_EQ(matched.size(), 9u);
  if (GetParam() == 1) {
    EXPECT_EQ(scanner->Yara().contentVerdicts->Hits(), 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, IncrementalScan, ::testing::Values(1, 4));

}  // namespace
}  // namespace qz
