// qz-test-libs: qz_engine
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "engine/judger.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Writes entries into a cache file the way an administrator would.
void fillCache(const std::string& path, const std::vector<std::pair<std::string, std::string>>& kv) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS main (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (auto& [k, v] : kv) {
    std::string sql = "INSERT INTO main VALUES ('" + k + "', '" + v + "')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(db);
}

// Until Ping has opened the file, and again after Close, Get answers "Does not exist". Only an
// open cache answers "Key not found" for an absent key.
TEST(ResultCache, CreatesFileAndBucket) {
  TempDir dir;
  SimpleBoltCacheR c(dir / "cache.db");
  EXPECT_EQ(c.Get("x").err.Text(), "Does not exist");
  ASSERT_TRUE(c.Ping().ok());
  struct stat st;
  ASSERT_EQ(stat((dir / "cache.db").c_str(), &st), 0);
  // Ping creates the file readable and writable by the owner alone. Masking with 0777 drops the
  // file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(c.Get("0123").err.Text(), "Key not found");
  // Set is refused outside a transaction opened with Begin(true).
  EXPECT_FALSE(c.Set("k", "b").ok());  // read-only transaction
  // The write goes through Begin(true), Set and Commit. Only then does the read transaction opened
  // by Begin(false) see the value.
  ASSERT_TRUE(c.Begin(true).ok());
  ASSERT_TRUE(c.Set("k", "b").ok());
  ASSERT_TRUE(c.Commit().ok());
  ASSERT_TRUE(c.Begin(false).ok());
  EXPECT_EQ(c.Get("k").value, "b");
  c.Close();
  // A second Close must be harmless, and it leaves the reader in the same unopened state as before
  // Ping.
  c.Close();
  EXPECT_EQ(c.Get("k").err.Text(), "Does not exist");
}

TEST(ResultCache, ReadsEntriesWrittenByOthers) {
  TempDir dir;
  // Rows inserted straight through sqlite are readable, so the cache needs nothing beyond the main
  // table.
  fillCache(dir / "cache.db", {{"aa", "b"}, {"bb", "w"}});
  SimpleBoltCacheR c(dir / "cache.db");
  ASSERT_TRUE(c.Ping().ok());
  EXPECT_EQ(c.Get("aa").value, "b");
  EXPECT_EQ(c.Get("bb").value, "w");
}

TEST(ResultCache, OpenFailures) {
  TempDir dir;
  // 4096 bytes of 'x' lack a database header, so Ping must fail rather than treat the file as
  // empty.
  WriteFile(dir / "notadb", std::string(4096, 'x'));
  EXPECT_FALSE(SimpleBoltCacheR(dir / "notadb").Ping().ok());
  // Missing parent directories are not created.
  EXPECT_FALSE(SimpleBoltCacheR(dir / "no/such/dir/cache.db").Ping().ok());

  // A file another process holds a write lock on: Ping gives up after about a second.
  fillCache(dir / "cache.db", {});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "cache.db").c_str(), &other), SQLITE_OK);
  // BEGIN EXCLUSIVE holds the database lock until the ROLLBACK below, so the reader can do nothing
  // with the file meanwhile.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(SimpleBoltCacheR(dir / "cache.db").Ping().ok());
  // The 900 ms bound leaves timer slack under the wait of about a second.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the lock is released, the same file pings fine, so the earlier failure came from the lock
  // alone.
  EXPECT_TRUE(SimpleBoltCacheR(dir / "cache.db").Ping().ok());
}

ResultPtr verdict(RTYPE type, const std::string& rule, const std::string& md5, const std::string& desc = "") {
  auto r = std::make_unique<ScanResult>();
  r->Type = type;
  r->Rule = rule;
  r->MD5 = md5;
  r->Description = desc;
  // FileName falls back to "nomd5" so that even a result without an MD5 has a name in the output.
  r->FileName = md5.empty() ? "nomd5" : md5;
  return r;
}

// Feeds verdicts to a judger, closes it and returns what came out.
std::vector<ResultPtr> judgeAll(Judger& j, std::vector<ResultPtr> in) {
  std::vector<ResultPtr> out;
  // The reader drains the output while this thread pushes, so Close is not stuck behind a full
  // output queue. Pop gives an empty value once the judger is closed and drained, which ends the
  // loop.
  std::thread reader([&] {
    while (auto r = j.Output().Pop()) out.push_back(std::move(*r));
  });
  for (auto& r : in) j.Input().Push(std::move(r));
  // Close comes after every push, so all inputs are judged before the output ends.
  j.Close();
  reader.join();
  return out;
}

TEST(LocalJudger, OverturnsFromTheCache) {
  TempDir dir;
  const std::string m1(32, '1'), m2(32, '2'), m3(32, '3'), m4(32, '4'), m5(32, '5'), m6(32, '6');
  // Only the exact values "b" and "w" overturn a verdict. The row with an empty key is never
  // consulted, because a result without an MD5 is not looked up.
  fillCache(dir / "cache.db", {{m1, "b"}, {m2, "w"}, {m3, "b"}, {m4, "black"}, {m5, ""}, {"", "b"}});
  ScanRpt rpt;
  auto j = NewLocalJudger(rpt, dir / "cache.db");
  ASSERT_TRUE(j.ok());
  std::vector<ResultPtr> in;
  in.push_back(verdict(RTYPE_WHITE, "", m1));    // white listed black
  in.push_back(verdict(RTYPE_BLACK, "r1", m2));  // black listed white
  in.push_back(
      verdict(RTYPE_BLACK, "r2", m3, "\xE7\x96\x91\xE4\xBC\xBC x \xE4\xBA\xBA\xE5\xB7\xA5\xE9\x89\xB4\xE5\xAE\x9A"));
  in.push_back(verdict(RTYPE_SUSP, "r3", m4));  // value "black": ignored
  in.push_back(verdict(RTYPE_SUSP, "r3", m5));  // value "": ignored
  in.push_back(verdict(RTYPE_WHITE, "", ""));   // no MD5: not looked up
  in.push_back(verdict(RTYPE_UKNOWN, "", m6));  // type 0: neither counted nor passed on
  auto out = judgeAll(*j.value, std::move(in));

  // Only results that end up non-white come out, in input order: m1 turned black, m3 already
  // black, and m4 and m5 as suspicious. The m2 result turned white, the white one without an MD5
  // and the type-0 one are dropped.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]->MD5, m1);
  EXPECT_EQ(out[0]->Type, RTYPE_BLACK);
  EXPECT_EQ(out[0]->Judge, JTYPE_LOCALMD5);
  EXPECT_EQ(out[1]->MD5, m3);
  EXPECT_EQ(out[1]->Judge, JTYPE_YARA);                           // already black: not claimed
  EXPECT_EQ(out[1]->Description, " x \xE6\xB8\x85\xE7\x90\x86");  // "疑似" gone, "人工鉴定" → "清理"
  EXPECT_EQ(out[2]->Type, RTYPE_SUSP);
  EXPECT_EQ(out[3]->Type, RTYPE_SUSP);

  // JbCount and JwCount count overturns: m1 to black and m2 to white. The type counters use final
  // types, so m2 joins the MD5-less result among the two whites, and m6 is in none of them.
  EXPECT_EQ(rpt.JbCount, 1);
  EXPECT_EQ(rpt.JwCount, 1);
  EXPECT_EQ(rpt.MatchCount, 3);
  EXPECT_EQ(rpt.BlackCount, 2);
  EXPECT_EQ(rpt.WhiteCount, 2);
  EXPECT_EQ(rpt.SuspCount, 2);
  // BWMatched is keyed by the rule of each overturned result: "" from m1 and r1 from m2.
  EXPECT_EQ(rpt.BWMatched, (std::map<std::string, int64_t>{{"", 1}, {"r1", 1}}));
  // Matched counts all seven inputs by rule, the type-0 one included. The empty rule's 3 are m1,
  // the MD5-less white and m6.
  EXPECT_EQ(rpt.Matched, (std::map<std::string, int64_t>{{"", 3}, {"r1", 1}, {"r2", 1}, {"r3", 2}}));
}

TEST(LocalJudger, UnopenableCacheIsLogged) {
  std::string lines;
  std::mutex mu;
  // The mutex guards lines in case the judger logs from another thread.
  SetLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> lk(mu);
    lines += l;
  });
  ScanRpt rpt;
  auto j = NewLocalJudger(rpt, "/nonexistent-dir/cache.db");
  // The sink is removed before the captured locals go out of scope.
  SetLogSink(nullptr);
  EXPECT_FALSE(j.ok());
  // A cache that cannot be opened makes NewLocalJudger fail and log the reader's error.
  EXPECT_NE(lines.find(" NewCacheReader error "), std::string::npos) << lines;
}

TEST(DummyJudger, CountsAndPassesEverything) {
  ScanRpt rpt;
  auto j = NewDummyJudger(rpt);
  std::vector<ResultPtr> in;
  // Every result has the same MD5 "m", and none is merged away: all six come out.
  for (int i = 0; i < 2; ++i) in.push_back(verdict(RTYPE_BLACK, "r1", "m"));
  for (int i = 0; i < 3; ++i) in.push_back(verdict(RTYPE_WHITE, "", "m"));
  in.push_back(verdict(RTYPE_UKNOWN, "", ""));
  auto out = judgeAll(*j, std::move(in));
  EXPECT_EQ(out.size(), 6u);
  // The empty rule's 4 are the three whites and the type-0 result. That last one is passed on but
  // counted in no type counter.
  EXPECT_EQ(rpt.Matched, (std::map<std::string, int64_t>{{"", 4}, {"r1", 2}}));
  EXPECT_EQ(rpt.BlackCount, 2);
  EXPECT_EQ(rpt.WhiteCount, 3);
  EXPECT_EQ(rpt.SuspCount, 0);
}

TEST(DummyJudger, CloseWaitsForAReaderBeyondTheQueueSize) {
  ScanRpt rpt;
  auto j = NewDummyJudger(rpt);
  // 700 results overfill both queues, so Add blocks until the reader drains. The reader sleeps 5
  // ms after every hundredth result to keep the queues full.
  const int n = 700;  // more than both queues hold
  std::atomic<int> got{0};
  std::thread reader([&] {
    while (j->Output().Pop()) {
      ++got;
      if (got % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (int i = 0; i < n; ++i) j->Add(verdict(RTYPE_WHITE, "", "m"));
  j->Close();
  reader.join();
  // Close returned only after every result had reached the reader; none were lost.
  EXPECT_EQ(got.load(), n);
  EXPECT_EQ(rpt.WhiteCount, n);
  j->Close();  // a second Close returns at once
}

}  // namespace
}  // namespace qz
