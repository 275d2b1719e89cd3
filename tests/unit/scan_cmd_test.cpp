// qz-test-libs: qz_app
#include "app/scan_cmd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/console.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "common/log.h"
#include "store/sqlite_db.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

class ScanCmdTest : public ::testing::Test {
 protected:
  // Each test gets a directory named from the pid and test name, and all global paths point into
  // it, so data.db and the config live there.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qz_scancmd_" + std::to_string(getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Paths p;
    p.ExeDir = p.DataDir = p.ConfDir = dir_.string();
    p.DbPath = (dir_ / "data.db").string();
    p.ConfigPath = (dir_ / "qz.yml").string();
    SetPaths(p);
    // Colour output is turned off so the captured text matches the plain expected strings, and log
    // lines are collected in logs_.
    SetColorOverrideForTest(0);
    SetLogSink([this](const std::string& l) { logs_ += l; });
  }
  // Restores the global log sink, colour override and language so later tests start from the
  // defaults.
  void TearDown() override {
    SetLogSink(nullptr);
    SetColorOverrideForTest(-1);
    switchI18n("en-US");
    fs::remove_all(dir_);
  }
  // Fills only the fields the report uses; "desc" is the text that appears in each CSV row.
  static ScanResult verdict(const std::string& file, RTYPE t) {
    ScanResult r;
    r.FileName = file;
    r.Description = "desc";
    r.Type = t;
    return r;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  std::string logs_;
};

// Expected summary for BlackCount 3, JbCount 1 and SuspCount 2: JbCount shows as BLACK's DEEPSCAN
// value and the total is 3 + 2 = 5.
const char kTable[] =
    "\n+----------+----------+--------+\n"
    "|   TYPE   | DEEPSCAN | AMOUNT |\n"
    "+----------+----------+--------+\n"
    "| BLACK    |        1 |      3 |\n"
    "| SUSPIOUS |        0 |      2 |\n"
    "+----------+----------+--------+\n"
    "|          |  TOTAL   |   5    |\n"
    "+----------+----------+--------+\n";

TEST_F(ScanCmdTest, StoresOnlyBlackAndSuspicious) {
  auto w = NewSQLiteWriter((dir_ / "data.db").string());
  ASSERT_TRUE(w.ok());
  ScanCmd cmd(false);
  // Of seven verdicts, only the two BLACK and the one SUSP reach the database; white, gray,
  // unknown and not-existing ones are dropped.
  for (RTYPE t : {RTYPE_BLACK, RTYPE_WHITE, RTYPE_SUSP, RTYPE_GRAY, RTYPE_UKNOWN, RTYPE_NOTEXIST, RTYPE_BLACK})
    cmd.onRecvSrf(verdict("f" + std::to_string(t), t), *w.value);
  auto r = NewSQLiteReader((dir_ / "data.db").string());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value->GetBlackCount().value, 2u);
  EXPECT_EQ(r.value->GetSuspCount().value, 1u);
}

TEST_F(ScanCmdTest, StoreFailureIsPrintedAndScanGoesOn) {
  auto w = NewSQLiteWriter((dir_ / "data.db").string());
  ASSERT_TRUE(w.ok());
  // With the writer closed each insert fails; onRecvSrf prints the error once per verdict to
  // standard output and returns, so scanning can continue.
  w.value->Close();  // every insert now fails
  ScanCmd cmd(false);
  ::testing::internal::CaptureStdout();
  cmd.onRecvSrf(verdict("a", RTYPE_BLACK), *w.value);
  cmd.onRecvSrf(verdict("b", RTYPE_SUSP), *w.value);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "sql: database is closed\nsql: database is closed\n");
}

TEST_F(ScanCmdTest, DumpWithCloudWritesEverything) {
  {
    auto w = NewSQLiteWriter((dir_ / "data.db").string());
    ASSERT_TRUE(w.ok());
    for (int i = 0; i < 3; ++i) w.value->WriteBlack(verdict("b" + std::to_string(i), RTYPE_BLACK));
    for (int i = 0; i < 2; ++i) w.value->WriteSusp(verdict("s" + std::to_string(i), RTYPE_SUSP));
  }
  ScanRpt rpt;
  rpt.BlackCount = 3;
  rpt.JbCount = 1;
  rpt.SuspCount = 2;
  ScanCmd cmd(false);
  cmd.SetSummaryForTest(rpt, true);
  std::string csv = (dir_ / "result.csv").string();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(cmd.Dump(csv).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(kTable) + "[*] detail result save to result.csv in current directory\n");
  // With the cloud service, black rows come first and then suspicious ones, numbered from 1, each
  // with description and path.
  EXPECT_EQ(slurp(csv), "\xEF\xBB\xBF序号,类型,路径\n1,desc,b0\n2,desc,b1\n3,desc,b2\n4,desc,s0\n5,desc,s1\n");

  // Without the cloud service: the red notice and the confirmed (black) results only.
  cmd.SetSummaryForTest(rpt, false);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(cmd.Dump(csv).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(kTable) +
                "[*] detail result save to result.csv in current directory\n"
                "[*] cloud service is not valid, check you network, result will show confirmed webshell only!\n");
  // Without the cloud service only the three black rows are written.
  EXPECT_EQ(slurp(csv), "\xEF\xBB\xBF序号,类型,路径\n1,desc,b0\n2,desc,b1\n3,desc,b2\n");

  // A report that cannot be created is logged, in both modes.
  for (bool cloud : {true, false}) {
    logs_.clear();
    cmd.SetSummaryForTest(rpt, cloud);
    ::testing::internal::CaptureStdout();
    // Dump still succeeds when the report file cannot be created; the failing path appears in the
    // log in both modes.
    EXPECT_TRUE(cmd.Dump((dir_ / "missing" / "result.csv").string()).ok());
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(logs_.find("missing/result.csv"), std::string::npos) << cloud;
  }
}

TEST_F(ScanCmdTest, DumpWithNothingFoundWritesNoReport) {
  // All counts are zero, so Dump prints the table and a notice and leaves the existing file as it
  // was.
  std::ofstream(dir_ / "result.csv") << "old";
  ScanCmd cmd(false);
  cmd.SetSummaryForTest(ScanRpt{}, true);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(cmd.Dump((dir_ / "result.csv").string()).ok());
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("|          |  TOTAL   |   0    |"), std::string::npos);
  EXPECT_NE(out.find("[*] none webshell was found, congratulations! keep going!\n"), std::string::npos);
  EXPECT_EQ(slurp(dir_ / "result.csv"), "old");
}

TEST_F(ScanCmdTest, DumpFailsWhenTheDatabaseCannotBeRead) {
  ScanRpt rpt;
  rpt.BlackCount = 1;
  ScanCmd cmd(false);
  cmd.SetSummaryForTest(rpt, true);
  ::testing::internal::CaptureStdout();
  // The counts claim a finding but there is no data.db, so Dump fails before any report file is
  // created.
  EXPECT_FALSE(cmd.Dump((dir_ / "result.csv").string()).ok());  // no data.db
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(dir_ / "result.csv"));
}

TEST(VersionTest, NumericComparison) {
  struct Case {
    const char* newest;
    bool newer;
  } cases[] = {{"1.8.2", false}, {"1.8.1", false}, {"1.7.9", false},   {"1.8.10", true}, {"2.0.0", true},
               {"1.9.0", true},  {"1.8", false},   {"1.8.3.1", false}, {"x.y.z", false}, {"", false}};
  // Parts are compared as numbers, so 1.8.10 is newer than 1.8.2; two-part and four-part versions,
  // letters and empty text are not reported newer.
  for (const auto& c : cases) EXPECT_EQ(VersionNewer(c.newest, "1.8.2"), c.newer) << c.newest;
}

TEST_F(ScanCmdTest, NewVersionNotice) {
  ::testing::internal::CaptureStdout();
  // A newer version prints two lines, an equal one prints nothing, and an error prints nothing but
  // goes to the log at warn level.
  noticeNewVersion(std::string("1.8.10"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[!] found new version, you can update to 1.8.10\n"
            "\t update this program by 'update' commond, more details see usage 'qz help'\n");
  ::testing::internal::CaptureStdout();
  noticeNewVersion(std::string("1.8.2"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  SetLogLevel(LogLevel::Warn);
  ::testing::internal::CaptureStdout();
  noticeNewVersion(Error::New("Server InvalidResponse Code"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(logs_.find("[!] scandir check new version failed"), std::string::npos);
}

TEST(ScanFlagsTest, DeepDefaults) {
  ScanCmd scan(false);
  FlagSet fs1("scan");
  scan.SetFlags(fs1);
  // The scan command accepts -deep, while deepscan's own flag shows a default of true in its help
  // text.
  EXPECT_TRUE(fs1.Parse({"-deep", "a"}).ok());
  DeepscanCmd deep;
  FlagSet fs2("deepscan");
  deep.SetFlags(fs2);
  EXPECT_NE(fs2.Defaults().find("(default true)"), std::string::npos);
  EXPECT_EQ(deep.Name(), "deepscan");
  EXPECT_EQ(scan.Name(), "scan");
}

}  // namespace
