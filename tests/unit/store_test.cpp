// qz-test-libs: qz_store qz_engine_core
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/log.h"
#include "store/csv.h"
#include "store/sqlite_db.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

// The fixture gives each test a folder named by process id and test name, so concurrent runs and
// different tests never share a database. It also captures log lines at Debug level for logged().
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qz_store_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears leftovers from an earlier run with the same process id and test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "data.db").string();
    SetLogLevel(LogLevel::Debug);
    // The sink holds this, so TearDown must reset it to nullptr before the fixture is destroyed.
    SetLogSink([this](const std::string& l) { logs_.push_back(l); });
  }
  void TearDown() override {
    SetLogSink(nullptr);
    SetLogLevel(LogLevel::Warn);
    fs::remove_all(dir_);
  }
  bool logged(const std::string& part) const {
    for (const auto& l : logs_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Runs one query through the sqlite3 C interface and returns the rows as "a|b" lines.
  std::string query(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opens read-only, so query cannot change the database it checks, and it uses a connection
    // separate from the writer under test.
    EXPECT_EQ(sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string out;
    char* err = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* o, int n, char** v, char**) {
          auto* s = static_cast<std::string*>(o);
          // SQL NULL prints as the text NULL, unlike an empty string, which prints nothing; the
          // row (1, "", NULL) becomes "1||NULL".
          for (int i = 0; i < n; ++i) *s += (i ? "|" : "") + std::string(v[i] ? v[i] : "NULL");
          *s += "\n";
          return 0;
        },
        &out, &err);
    // An SQL error becomes a test failure; the message is allocated by sqlite and released with
    // sqlite3_free.
    if (err) {
      ADD_FAILURE() << err;
      sqlite3_free(err);
    }
    sqlite3_close(db);
    return out;
  }
  static ScanResult verdict(const std::string& file, const std::string& desc, RTYPE t, RTYPE ctype = RTYPE_UKNOWN) {
    ScanResult r;
    r.FileName = file;
    r.Description = desc;
    r.Type = t;
    r.CloudType = ctype;
    // Every verdict shares this MD5 and size 42, so rows differ only in path, description and
    // types.
    r.MD5 = "0123456789abcdef0123456789abcdef";
    r.Size = 42;
    r.Scan = 7;
    r.Judge = JTYPE_LOCALMD5;
    r.SuggestOp = 9;  // never stored
    r.Lang = "php";   // never stored
    return r;
  }

  fs::path dir_;
  std::string db_;
  std::vector<std::string> logs_;
};

TEST_F(StoreTest, CreateMakesExactSchema) {
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok()) << w.err.Text();
  // Close before querying, so the schema is read back from the file by a separate connection.
  w.value->Close();
  // Rows come in rowid order: tbl_b, then sqlite_sequence (made by the first AUTOINCREMENT table),
  // tbl_s and tbl_summary. The exact SQL text is compared, so any change to column order, quoting
  // or defaults fails here.
  EXPECT_EQ(query("SELECT type, name, sql FROM sqlite_master ORDER BY rowid"),
            "table|tbl_b|CREATE TABLE `tbl_b` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, `stype` INTEGER "
            "DEFAULT 0 NOT NULL, `jtype` INTEGER DEFAULT 0 NOT NULL, `ctype` INTEGER DEFAULT 0 NOT NULL, "
            "`suggest_op` INTEGER DEFAULT 0 NOT NULL, `lang` INTEGER DEFAULT 0 NOT NULL, `size` INTEGER DEFAULT 0 "
            "NOT NULL, `filepath` TEXT NOT NULL, `md5hash` TEXT NULL, `description` TEXT NULL, `malicious_data` "
            "TEXT NULL)\n"
            "table|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)\n"
            "table|tbl_s|CREATE TABLE `tbl_s` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, `stype` INTEGER "
            "DEFAULT 0 NOT NULL, `jtype` INTEGER DEFAULT 0 NOT NULL, `ctype` INTEGER DEFAULT 0 NOT NULL, "
            "`suggest_op` INTEGER DEFAULT 0 NOT NULL, `lang` INTEGER DEFAULT 0 NOT NULL, `size` INTEGER DEFAULT 0 "
            "NOT NULL, `filepath` TEXT NOT NULL, `md5hash` TEXT NULL, `description` TEXT NULL, `malicious_data` "
            "TEXT NULL)\n"
            "table|tbl_summary|CREATE TABLE `tbl_summary` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "`bcount` INTEGER DEFAULT 0 NOT NULL, `wcount` INTEGER DEFAULT 0 NOT NULL, `scount` INTEGER DEFAULT 0 "
            "NOT NULL, `cloudvalid` INTEGER DEFAULT 0 NOT NULL, `jwcount` INTEGER DEFAULT 0 NOT NULL, `jbcount` "
            "INTEGER DEFAULT 0 NOT NULL, `mcount` INTEGER DEFAULT 0 NOT NULL, `fcount` INTEGER DEFAULT 0 NOT NULL, "
            "`size` INTEGER DEFAULT 0 NOT NULL, `starttime` INTEGER DEFAULT 0 NOT NULL, `endtime` INTEGER DEFAULT 0 "
            "NOT NULL, `rulever` TEXT NULL, `appver` TEXT NULL, `interrupted` INTEGER DEFAULT 0 NOT NULL)\n");
  EXPECT_EQ(query("PRAGMA synchronous"), "2\n");  // a fresh connection: the setting is the writer's own
}

TEST_F(StoreTest, VerdictColumnsAndReadBack) {
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok());
  ScanResult r = verdict("/srv/a.php", "php eval", RTYPE_BLACK, RTYPE_SUSP);
  r.Matched.push_back(YrMatch{"$a", 5, "ab", 0});
  auto n = w.value->WriteBlack(r);
  ASSERT_TRUE(n.ok());
  // WriteBlack returns the new row id, 1 for the first row.
  EXPECT_EQ(n.value, 1);
  ScanResult empty;  // empty FileName satisfies NOT NULL
  ASSERT_TRUE(w.value->WriteSusp(empty).ok());

  // suggest_op is 0 and lang is an empty text value in an INTEGER column, although the verdict set
  // 9 and "php". malicious_data is JSON with Data in base64, so "ab" is stored as "YWI=".
  EXPECT_EQ(query("SELECT id, stype, jtype, ctype, suggest_op, typeof(lang), lang, size, filepath, md5hash, "
                  "description, malicious_data FROM tbl_b"),
            "1|7|10|3|0|text||42|/srv/a.php|0123456789abcdef0123456789abcdef|php eval|"
            "[{\"Name\":\"$a\",\"Offset\":5,\"Data\":\"YWI=\",\"line_no\":0}]\n");
  // With no matches, malicious_data holds the text "null", not SQL NULL, which query would print
  // as NULL.
  EXPECT_EQ(query("SELECT id, filepath, malicious_data FROM tbl_s"), "1||null\n");

  auto rd = NewSQLiteReader(db_);
  ASSERT_TRUE(rd.ok()) << rd.err.Text();
  auto b = rd.value->ReadBlack(1);
  ASSERT_TRUE(b.ok());
  // ID comes from the row's id column; Judge and Scan come back from jtype and stype.
  EXPECT_EQ(b.value.ID, 1u);
  EXPECT_EQ(b.value.FileName, "/srv/a.php");
  EXPECT_EQ(b.value.MD5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(b.value.Size, 42);
  EXPECT_EQ(b.value.Judge, JTYPE_LOCALMD5);
  EXPECT_EQ(b.value.Scan, 7);
  EXPECT_EQ(b.value.Lang, "");
  EXPECT_EQ(b.value.SuggestOp, 0);
  EXPECT_EQ(b.value.Description, "php eval");
  EXPECT_EQ(b.value.Pattern, "");              // only ReadSusp fills it
  EXPECT_EQ(b.value.CloudType, RTYPE_UKNOWN);  // not read back
  auto s = rd.value->ReadSusp(1);
  ASSERT_TRUE(s.ok());
  // Pattern receives the stored malicious_data text, here "null".
  EXPECT_EQ(s.value.Pattern, "null");

  // The error texts for missing rows are exact and differ in case: "not exist" for verdicts and
  // "Not exist" for the summary.
  EXPECT_EQ(rd.value->ReadBlack(99).err.Text(), "not exist");
  EXPECT_EQ(rd.value->ReadSusp(2).err.Text(), "not exist");
  EXPECT_EQ(rd.value->ReadReport().err.Text(), "Not exist");
  // Both counts are 1, which shows that the empty verdict written by WriteSusp became a row.
  EXPECT_EQ(rd.value->GetBlackCount().value, 1u);
  EXPECT_EQ(rd.value->GetSuspCount().value, 1u);
}

TEST_F(StoreTest, SecondCreateStartsEmptyAndSummaryIsReplaced) {
  {
    // This writer is destroyed at the end of the block. A second NewSQLiteWriter on the same path
    // starts from an empty database, so the three old rows are gone and "new" gets id 1.
    auto w = NewSQLiteWriter(db_);
    ASSERT_TRUE(w.ok());
    for (int i = 0; i < 3; ++i) w.value->WriteBlack(verdict("old" + std::to_string(i), "d", RTYPE_BLACK));
    ScanRpt r;
    ASSERT_TRUE(w.value->WriteReport(r).ok());
  }
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok());
  w.value->WriteBlack(verdict("new", "d", RTYPE_BLACK));
  // Two summaries written by one writer leave a single row with id 2, so each write removes the
  // earlier summary and AUTOINCREMENT does not hand out id 1 again.
  ScanRpt first;
  first.BlackCount = 1;
  ASSERT_TRUE(w.value->WriteReport(first).ok());
  ScanRpt rpt;
  rpt.BlackCount = 3;
  rpt.WhiteCount = 4;
  rpt.SuspCount = 2;
  rpt.CloudValid = true;
  rpt.JwCount = 5;
  rpt.JbCount = 1;
  rpt.MatchCount = 6;
  rpt.FileTotal = 11;
  // 1600000000900 ms lies 900 ms past a whole second; it is stored as 1600000000, so the fraction
  // is dropped.
  rpt.ScanStart = {true, std::chrono::system_clock::time_point(std::chrono::milliseconds(1600000000900))};
  rpt.ScanEnd = {true, std::chrono::system_clock::time_point(std::chrono::seconds(1600000100))};
  // Seconds and Matched are not stored: the size column holds 0, and reading back gives 0 and an
  // empty map.
  rpt.Seconds = 100;
  rpt.RuleVersion = "20200819";
  rpt.AppVersion = "1.8.2 qz#linux-amd64.24fbb40";
  rpt.Matched["x"] = 1;
  rpt.Interrupted = true;
  ASSERT_TRUE(w.value->WriteReport(rpt).ok());
  w.value->Close();

  EXPECT_EQ(query("SELECT id, filepath FROM tbl_b"), "1|new\n");
  EXPECT_EQ(query("SELECT * FROM tbl_summary"),
            "2|3|4|2|1|5|1|6|11|0|1600000000|1600000100|20200819|1.8.2 qz#linux-amd64.24fbb40|1\n");
  auto rd = NewSQLiteReader(db_);
  ASSERT_TRUE(rd.ok());
  auto got = rd.value->ReadReport();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value.BlackCount, 3);
  EXPECT_EQ(got.value.WhiteCount, 4);
  EXPECT_EQ(got.value.SuspCount, 2);
  EXPECT_TRUE(got.value.CloudValid);
  EXPECT_EQ(got.value.JwCount, 5);
  EXPECT_EQ(got.value.JbCount, 1);
  EXPECT_EQ(got.value.MatchCount, 6);
  EXPECT_EQ(got.value.FileTotal, 11);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(got.value.ScanStart.tp), 1600000000);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(got.value.ScanEnd.tp), 1600000100);
  EXPECT_EQ(got.value.Seconds, 0);
  EXPECT_TRUE(got.value.Matched.empty());
  EXPECT_EQ(got.value.RuleVersion, "20200819");
  EXPECT_EQ(got.value.AppVersion, "1.8.2 qz#linux-amd64.24fbb40");
  EXPECT_TRUE(got.value.Interrupted);
}

TEST_F(StoreTest, FirstScanSummaryHasIdOne) {
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w.value->WriteReport(ScanRpt{}).ok());
  w.value->Close();
  // A fresh database's first summary gets id 1, and CloudValid false is stored as 0.
  EXPECT_EQ(query("SELECT id, cloudvalid FROM tbl_summary"), "1|0\n");
}

TEST_F(StoreTest, CreateOverFolders) {
  fs::create_directories(db_);  // an empty folder is removed and replaced
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok()) << w.err.Text();
  w.value->Close();
  EXPECT_TRUE(fs::is_regular_file(db_));

  std::string full = (dir_ / "full").string();
  fs::create_directories(full);
  std::ofstream(full + "/keep") << "x";
  logs_.clear();
  // A non-empty folder at the path makes creation fail with this exact error and log line, and the
  // folder's file is kept.
  auto bad = NewSQLiteWriter(full);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.err.Text(), "remove " + full + ": directory not empty");
  EXPECT_TRUE(logged("[sqlite] remove old database error: remove " + full + ": directory not empty"));
  EXPECT_TRUE(fs::exists(full + "/keep"));

  // A missing parent folder is not created; the writer fails and logs the sqlite creation error.
  auto nodir = NewSQLiteWriter((dir_ / "missing" / "data.db").string());
  ASSERT_FALSE(nodir.ok());
  EXPECT_TRUE(logged("[sqlite] new sqlite db file error: "));
}

TEST_F(StoreTest, ReaderErrorsAreNotLogged) {
  logs_.clear();
  // A missing file and a file that is not a database both fail, and neither writes to the log.
  auto rd = NewSQLiteReader((dir_ / "nothere.db").string());
  EXPECT_FALSE(rd.ok());
  std::ofstream(db_) << "this is not a database file at all, just some text that is long enough to matter";
  auto junk = NewSQLiteReader(db_);
  EXPECT_FALSE(junk.ok());
  EXPECT_TRUE(logs_.empty());
}

TEST_F(StoreTest, ReaderPathWithUriCharacters) {
  // ?, # and %20 have meaning in SQLite URI file names; the reader must still open this folder's
  // file and see the one row.
  fs::path odd = dir_ / "a?b#c%20d";
  fs::create_directories(odd);
  std::string p = (odd / "data.db").string();
  auto w = NewSQLiteWriter(p);
  ASSERT_TRUE(w.ok());
  w.value->WriteSusp(verdict("x", "d", RTYPE_SUSP));
  w.value->Close();
  auto rd = NewSQLiteReader(p);
  ASSERT_TRUE(rd.ok()) << rd.err.Text();
  EXPECT_EQ(rd.value->GetSuspCount().value, 1u);
  // A plain path is simply prefixed with "file:" and given the shared-cache, read-only parameters.
  EXPECT_EQ(ReaderURI("/x/data.db"), "file:/x/data.db?cache=shared&mode=ro");
}

TEST_F(StoreTest, InsertsCommitAloneWhileWriteTransactionIsOpen) {
  auto w = NewSQLiteWriter(db_);
  ASSERT_TRUE(w.ok());
  // Even inside BeginWrite, each insert is visible at once to a separate reader, as the counts
  // below show.
  ASSERT_TRUE(w.value->BeginWrite().ok());
  w.value->WriteBlack(verdict("a", "d", RTYPE_BLACK));
  w.value->WriteSusp(verdict("b", "d", RTYPE_SUSP));
  auto rd = NewSQLiteReader(db_);  // a reader sees them before CommitWrite
  ASSERT_TRUE(rd.ok()) << rd.err.Text();
  EXPECT_EQ(rd.value->GetBlackCount().value, 1u);
  EXPECT_EQ(rd.value->GetSuspCount().value, 1u);
  EXPECT_TRUE(w.value->CommitWrite().ok());
  // A second CommitWrite without a new BeginWrite fails.
  EXPECT_FALSE(w.value->CommitWrite().ok());
  rd.value->Close();
  w.value->Close();
  // A clean close leaves the database file alone, with no companion files,
  // in rollback-journal mode (header bytes 18 and 19 are 1).
  EXPECT_FALSE(fs::exists(db_ + "-wal"));
  EXPECT_FALSE(fs::exists(db_ + "-shm"));
  EXPECT_FALSE(fs::exists(db_ + "-journal"));
  std::string head = slurp(db_).substr(0, 20);
  EXPECT_EQ(head[18], 1);
  EXPECT_EQ(head[19], 1);
}

TEST_F(StoreTest, BatchReadOrderCallbackErrorsAndCloudCount) {
  // SQLiteDB is used directly here, both to write and to read back.
  SQLiteDB db;
  ASSERT_TRUE(db.Create(db_).ok());
  // Odd i gets ctype 0 and even i gets 3, so s1 and s3 have ctype 0, like b1 below.
  for (int i = 1; i <= 4; ++i) db.WriteSusp(verdict("s" + std::to_string(i), "d", RTYPE_SUSP, i % 2 ? 0 : 3));
  db.WriteBlack(verdict("b1", "d", RTYPE_BLACK, 0));
  db.WriteBlack(verdict("b2", "d", RTYPE_BLACK, 1));
  std::vector<std::string> seen;
  // The callback's error is ignored: all four rows are still visited in id order and BatchReadSusp
  // returns ok.
  Error e = db.BatchReadSusp(1, [&](const ScanResult& r) {
    seen.push_back(std::to_string(r.ID) + r.FileName);
    return Error::New("ignored");
  });
  EXPECT_TRUE(e.ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"1s1", "2s2", "3s3", "4s4"}));
  seen.clear();
  // A start id of 3 visits ids 3 and 4 only.
  db.BatchReadSusp(3, [&](const ScanResult& r) {
    seen.push_back(r.FileName);
    return Error();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"s3", "s4"}));
  auto c = db.GetCloudCount();
  ASSERT_TRUE(c.ok());
  // The cloud count spans both tables: the three rows with ctype 0.
  EXPECT_EQ(c.value, 3u);  // s1, s3 and b1
}

TEST_F(StoreTest, VerdictsSurviveKilledWriter) {
  // The child writes verdicts without pause and is killed at some point in the middle;
  // every row it had stored must be readable read-only afterwards.
  int ready[2];
  // The child writes one byte to the pipe after its 201st insert returns, so the parent kills it
  // only after at least 201 rows have been written.
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto w = NewSQLiteWriter(db_);
    if (!w.ok()) _exit(3);
    w.value->BeginWrite();
    // Endless loop: the child stops only when the parent kills it.
    for (int i = 0;; ++i) {
      w.value->WriteBlack(verdict("/srv/f" + std::to_string(i), "d", RTYPE_BLACK));
      if (i == 200) (void)!write(ready[1], "x", 1);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The 20 ms pause lets the kill land while inserts are still running.
  usleep(20000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  auto rd = NewSQLiteReader(db_);
  ASSERT_TRUE(rd.ok()) << rd.err.Text();
  auto n = rd.value->GetBlackCount();
  ASSERT_TRUE(n.ok()) << n.err.Text();
  // At least rows 0 to 200 survive, since each insert commits on its own despite the open
  // BeginWrite.
  EXPECT_GE(n.value, 201u);
  int64_t expect = 1;
  bool inOrder = true;
  // Row k must have id k and path /srv/f(k-1), so the stored rows have no gaps and keep their
  // order up to the kill.
  rd.value->BatchReadBlack(1, [&](const ScanResult& r) {
    inOrder = inOrder && r.FileName == "/srv/f" + std::to_string(expect - 1) && r.ID == uint64_t(expect);
    ++expect;
    return Error();
  });
  EXPECT_TRUE(inOrder);
  close(ready[0]);
  close(ready[1]);
}

// ---- CSV report ----

TEST(CsvTest, Quoting) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rx", "\"cr\rx\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\xE3\x80\x80"
       "ideographic space",
       "\"\xE3\x80\x80"
       "ideographic space\""},
      {"\xC2\xA0nbsp", "\"\xC2\xA0nbsp\""},
      {"trail ", "trail "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"路径", "路径"},
  };
  // CsvRecord joins fields with commas and ends the line with "\n". A field is quoted when it
  // holds a comma, quote, CR or LF, starts with whitespace (including the ideographic and no-break
  // spaces), or is exactly "\.", and inner quotes are doubled. Trailing spaces, "\.x" and
  // non-ASCII text stay bare.
  for (const auto& c : cases) EXPECT_EQ(CsvRecord({c.in}), c.out + "\n") << c.in;
  EXPECT_EQ(CsvRecord({"1", "a b", "c"}), "1,a b,c\n");
}

TEST_F(StoreTest, GenerateReportBytes) {
  SQLiteDB w;
  ASSERT_TRUE(w.Create(db_).ok());
  w.WriteBlack(verdict("/srv/www/a,b.php", "php webshell", RTYPE_BLACK));
  w.WriteBlack(verdict("/srv/www/x.php", " leading space", RTYPE_BLACK));
  w.WriteSusp(verdict("/srv/www/\"q\".jsp", "jsp suspicious", RTYPE_SUSP));
  w.WriteSusp(verdict("/srv/www/s.asp", "asp", RTYPE_SUSP));
  auto rd = NewSQLiteReader(db_);
  ASSERT_TRUE(rd.ok());
  std::string csv = (dir_ / "result.csv").string();
  // The report starts with the UTF-8 byte-order mark EF BB BF, then a header line.
  const std::string head = "\xEF\xBB\xBF序号,类型,路径\n";
  // Columns are row number, description and path. The path with a comma is quoted, as is the
  // description with a leading space.
  const std::string black = "1,php webshell,\"/srv/www/a,b.php\"\n2,\" leading space\",/srv/www/x.php\n";

  ASSERT_TRUE(rd.value->GenerateReport(csv).ok());
  // The full report lists black rows first, and suspicious rows continue the numbering at 3.
  EXPECT_EQ(slurp(csv), head + black + "3,jsp suspicious,\"/srv/www/\"\"q\"\".jsp\"\n4,asp,/srv/www/s.asp\n");

  ASSERT_TRUE(rd.value->GenerateReportByType(csv, RTYPE_BLACK).ok());
  EXPECT_EQ(slurp(csv), head + black);
  // A report by type numbers its rows from 1.
  ASSERT_TRUE(rd.value->GenerateReportByType(csv, RTYPE_SUSP).ok());
  EXPECT_EQ(slurp(csv), head + "1,jsp suspicious,\"/srv/www/\"\"q\"\".jsp\"\n2,asp,/srv/www/s.asp\n");
  // No white rows are listed here, so the white report is the header alone.
  ASSERT_TRUE(rd.value->GenerateReportByType(csv, RTYPE_WHITE).ok());
  EXPECT_EQ(slurp(csv), head);

  // The parent folder is not created, so both generators fail.
  std::string missing = (dir_ / "nope" / "result.csv").string();
  EXPECT_FALSE(rd.value->GenerateReport(missing).ok());
  EXPECT_FALSE(rd.value->GenerateReportByType(missing, RTYPE_BLACK).ok());
}

TEST_F(StoreTest, EmptyReportHasBomAndHeader) {
  SQLiteDB w;
  ASSERT_TRUE(w.Create(db_).ok());
  std::string csv = (dir_ / "result.csv").string();
  ASSERT_TRUE(w.GenerateReport(csv).ok());
  // An empty database still yields the byte-order mark and the header.
  EXPECT_EQ(slurp(csv), "\xEF\xBB\xBF序号,类型,路径\n");
}

}  // namespace
