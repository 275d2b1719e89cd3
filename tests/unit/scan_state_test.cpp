// qz-test-libs: qz_engine
#include "engine/scan_state.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "engine_test_util.h"

namespace qz {
namespace {

using testing::TempDir;

// Identity times are counted in nanoseconds, so kNow is 1.7e9 seconds written as 1.7e18 ns, which
// still fits in an int64_t.
constexpr int64_t kSec = 1'000'000'000;
// The scans of these tests start at this time; files are older unless a case says otherwise.
constexpr int64_t kNow = 1'700'000'000 * kSec;

// Builds a verdict with every field set to a value other than its default. One match's data holds
// an embedded NUL, one offset is 2^40 and one line number is negative, so a round trip that
// dropped or narrowed any field changes the JSON comparison.
ScanResult fullVerdict() {
  ScanResult r;
  r.Scan = 7;
  r.Handle = -1;
  r.Lang = "php";
  r.Option = 3;
  r.Author = "a";
  r.Version = "v";
  r.Decode = 1;
  r.Date = "2024";
  r.Description = "疑似 webshell, \"quoted\"";
  r.SuggestOp = 2;
  r.Pattern = "p";
  r.Tag = "t";
  r.Rule = "r1";
  r.Matched = {{"$a", 12, std::string("x\0y", 3), 0}, {"$b", 1ull << 40, "", -5}};
  r.MD5 = "0123456789abcdef0123456789abcdef";
  r.Size = 1234567;
  r.SubName = "sub/x.jsp";
  r.Type = RTYPE_BLACK;
  r.CloudType = RTYPE_SUSP;
  r.Judge = JTYPE_LOCALSSDEEP;
  r.Decoder = "PHP";
  r.SHA256 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  r.Ssdeep = "3:abc:def";
  return r;
}

TEST(VerdictEncoding, RoundTripsEveryFieldAndRejectsDamage) {
  ScanResult in = fullVerdict();
  const std::string blob = EncodeVerdict(in);
  ScanResult out;
  ASSERT_TRUE(DecodeVerdict(blob, out));
  // FileName is copied over before comparing because the encoded verdict is expected not to carry
  // the file name; lookups put the caller's path back in.
  out.FileName = in.FileName;
  EXPECT_EQ(out.ToJSON(), in.ToJSON());
  // Compares the three-byte data directly, so the byte after the embedded NUL is checked byte for
  // byte and not only through the JSON text.
  EXPECT_EQ(out.Matched[0].Data, std::string("x\0y", 3));
  EXPECT_EQ(out.SHA256, in.SHA256);

  // A white verdict with only Type and MD5 set covers the mostly-empty encoding as well as the
  // full one.
  ScanResult white;
  white.Type = RTYPE_WHITE;
  white.MD5 = in.MD5;
  ASSERT_TRUE(DecodeVerdict(EncodeVerdict(white), out));
  EXPECT_EQ(out.ToJSON(), white.ToJSON());

  // Every cut-off encoding, one with a byte too many, and another format fail.
  for (size_t n = 0; n < blob.size(); ++n) EXPECT_FALSE(DecodeVerdict(blob.substr(0, n), out)) << n;
  EXPECT_FALSE(DecodeVerdict(blob + "x", out));
  std::string other = blob;
  // Raising only the first byte must make decoding fail even though every later byte is intact.
  other[0] = static_cast<char>(blob[0] + 1);
  EXPECT_FALSE(DecodeVerdict(other, out));
}

// mtime is 20 s and, by default, ctime 10 s before the scan start, so the file looks settled; a
// later ctime can be passed to make a file that has just changed.
FileIdentity ident(int64_t ctime = kNow - 10 * kSec) { return {8, 1234, 42, kNow - 20 * kSec, ctime}; }

// Minimal verdict with a non-empty MD5, which Record needs to keep an entry (the "unread" case
// with no MD5 is not kept); Size 42 matches the identity's size.
ScanResult verdictFor(const std::string& md5, RTYPE type = RTYPE_WHITE) {
  ScanResult r;
  r.MD5 = md5;
  r.Size = 42;
  r.Type = type;
  r.Ssdeep = "3:x:y";
  return r;
}

// Opens the state as of kNow, reports Open's error text as a test failure, and hands the owned
// object to the caller; full=true asks for a full scan.
std::unique_ptr<ScanState> open(const std::string& path, const std::string& key = "k1", bool full = false) {
  auto s = ScanState::Open(path, key, full, kNow);
  EXPECT_TRUE(s.ok()) << s.err.Text();
  return std::move(s.value);
}

TEST(ScanState, ReusesAVerdictOnlyWhileEveryPartOfTheIdentityStays) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  {
    // The block closes the state before any reopen, and Finish with root "www" keeps "www/a.php"
    // because it was recorded in this run.
    auto s = open(db);
    s->Record("www/a.php", ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", RTYPE_BLACK));
    ASSERT_TRUE(s->Finish({"www"}).ok());
  }
  // Each case changes one identity field, and only the unchanged identity may reuse the stored
  // verdict; for example, one extra nanosecond of mtime already misses.
  struct Case {
    const char* name;
    std::function<void(FileIdentity&)> change;
    bool reused;
  };
  const Case cases[] = {
      {"unchanged", [](FileIdentity&) {}, true},
      {"device", [](FileIdentity& i) { ++i.dev; }, false},
      {"inode", [](FileIdentity& i) { ++i.ino; }, false},
      {"size", [](FileIdentity& i) { ++i.size; }, false},
      {"modification time, 1 ns", [](FileIdentity& i) { ++i.mtimeNs; }, false},
      {"change time only (content changed, mtime put back)", [](FileIdentity& i) { i.ctimeNs += kSec; }, false},
  };
  for (const Case& c : cases) {
    // Reopening per case makes Reused count from zero, which is why it must be exactly 1 after the
    // single hit.
    auto s = open(db);
    FileIdentity id = ident();
    c.change(id);
    std::optional<ScanResult> got = s->Lookup("www/a.php", id);
    EXPECT_EQ(got.has_value(), c.reused) << c.name;
    if (got) {
      // The returned verdict carries the path that was asked for, since the stored encoding leaves
      // the name out.
      EXPECT_EQ(got->FileName, "www/a.php");
      EXPECT_EQ(got->Type, RTYPE_BLACK);
      EXPECT_EQ(got->MD5, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
      EXPECT_EQ(s->Reused(), 1);
    }
    // A path that was never recorded misses, even with an identity that matches.
    EXPECT_FALSE(s->Lookup("www/other.php", ident()).has_value()) << c.name;
  }
}

TEST(ScanState, AnotherKeyOrAFullScanDropsEverything) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  // Records one entry and finishes with root "a", so the entry is kept on disk for the following
  // opens.
  auto fill = [&] {
    auto s = open(db);
    s->Record("a", ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ASSERT_TRUE(s->Finish({"a"}).ok());
  };
  fill();
  EXPECT_EQ(open(db)->Entries(), 1u);
  EXPECT_EQ(open(db, "k2")->Entries(), 0u);  // new rules, version or options
  EXPECT_EQ(open(db, "k1")->Entries(), 0u);  // and back: the old entries are gone
  fill();
  // A full scan with the same key also empties the state, and the ordinary open after it still
  // finds nothing, so the drop is written to disk and not only skipped for that run.
  EXPECT_EQ(open(db, "k1", true)->Entries(), 0u);
  EXPECT_EQ(open(db, "k1")->Entries(), 0u);
}

TEST(ScanState, KeepsNoReusableEntryForUnreadableOrJustChangedFiles) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  {
    auto s = open(db);
    s->Record("unread", ident(), ScanResult{});  // no MD5: the file could not be read
    // A ctime 1 s before the scan start (against the default 10 s) and an mtime after the scan
    // start are both expected not to be reusable later, even though their verdicts were recorded.
    s->Record("recent-ctime", ident(kNow - kSec), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    FileIdentity future = ident();
    future.mtimeNs = kNow + kSec;
    s->Record("recent-mtime", future, verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    s->Record("old", ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    // Root "." covers every relative path recorded here; "old" must survive, so Finish does not
    // drop entries recorded in the same run.
    ASSERT_TRUE(s->Finish({"."}).ok());
  }
  auto s = open(db);
  EXPECT_FALSE(s->Lookup("unread", ident()));
  EXPECT_FALSE(s->Lookup("recent-ctime", ident(kNow - kSec)));
  FileIdentity future = ident();
  future.mtimeNs = kNow + kSec;
  EXPECT_FALSE(s->Lookup("recent-mtime", future));
  EXPECT_TRUE(s->Lookup("old", ident()));
}

TEST(ScanState, FinishDropsGoneFilesBelowTheScannedRootsOnly) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  {
    auto s = open(db);
    // Every path is recorded under root "/", so all six are kept for the second run.
    for (const char* p : {"/srv/a/x", "/srv/a/gone", "/srv/ab/y", "/srv/b/z", "rel/w", "single.php"})
      s->Record(p, ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ASSERT_TRUE(s->Finish({"/"}).ok());
  }
  {
    auto s = open(db);
    ASSERT_EQ(s->Entries(), 6u);
    // Only "/srv/a/x" is looked up in the second run, which counts as seen for Finish.
    s->Lookup("/srv/a/x", ident());
    // Finish drops unseen entries under each root. "/srv/a/" drops "/srv/a/gone" but not
    // "/srv/ab/y", so a root matches only on a path-component boundary. "./rel" matches "rel/w",
    // and a root that names a file drops that file itself.
    ASSERT_TRUE(s->Finish({"/srv/a/", "./rel", "single.php"}).ok());
  }
  auto s = open(db);
  for (const char* kept : {"/srv/a/x", "/srv/ab/y", "/srv/b/z"}) EXPECT_TRUE(s->Lookup(kept, ident())) << kept;
  for (const char* gone : {"/srv/a/gone", "rel/w", "single.php"}) EXPECT_FALSE(s->Lookup(gone, ident())) << gone;
}

TEST(ScanState, AKilledScanLeavesItsCommittedBatchesAndAUsableFile) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  // kBatch + 10 records: the first kBatch fill one batch, and the last 10 are still in an open
  // batch when the child dies.
  const size_t written = ScanState::kBatch + 10;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child exits 2 if Open fails, and reaches exit 3 only if SIGKILL did not stop it; in both
    // cases the parent's WIFSIGNALED check fails.
    auto s = ScanState::Open(db, "k1", false, kNow);
    if (!s.ok()) ::_exit(2);
    for (size_t i = 0; i < written; ++i)
      s.value->Record("f" + std::to_string(i), ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ::kill(::getpid(), SIGKILL);  // mid-batch, without Finish or destructors
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto s = open(db);
  // Exactly kBatch entries: the completed batch survives the kill, and none of the partial batch
  // does.
  EXPECT_EQ(s->Entries(), ScanState::kBatch);
  EXPECT_TRUE(s->Lookup("f0", ident()));
  EXPECT_FALSE(s->Lookup("f" + std::to_string(written - 1), ident()));
  // Opens the file with the raw sqlite3 interface; integrity_check returns a single row reading
  // "ok" when the file is intact.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST(ScanState, ReplacesAForeignFileAndRefusesALink) {
  TempDir d;
  const std::string db = d.path() + "/state.db";
  // Plain text at the database path must be replaced by Open, not reported as an error.
  std::ofstream(db) << "not a database at all, just some text that is long enough to look like a header";
  {
    auto s = open(db);
    s->Record("a", ident(), verdictFor("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ASSERT_TRUE(s->Finish({"a"}).ok());
  }
  EXPECT_EQ(open(db)->Entries(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  // The recreated file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string target = d.path() + "/target";
  std::ofstream(target) << "keep";
  const std::string link = d.path() + "/link.db";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Opening through a symlink must fail and leave the target's content exactly "keep".
  EXPECT_FALSE(ScanState::Open(link, "k1", false, kNow).ok());
  std::ifstream t(target);
  std::string kept((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep");
}

TEST(ContentVerdicts, GivesAVerdictOnlyForTheSameContentScannedTheSameWay) {
  ContentVerdicts cv;
  ScanResult black = verdictFor("0123456789abcdef0123456789abcdef", RTYPE_BLACK);
  black.FileName = "first.php";
  black.Rule = "r1";
  // The first argument is the scan setting; Find hits only when it, the size and the MD5 all equal
  // those of an added verdict.
  cv.Add(1, black);
  cv.Add(1, verdictFor("no md5"));  // not remembered
  std::optional<ScanResult> got = cv.Find(1, 42, "0123456789abcdef0123456789abcdef", "copy.php");
  ASSERT_TRUE(got);
  // The hit is a copy renamed to the asked-for path, and its other fields equal the original's, as
  // the JSON comparison below checks.
  EXPECT_EQ(got->FileName, "copy.php");
  ScanResult want = black;
  want.FileName = "copy.php";
  EXPECT_EQ(got->ToJSON(), want.ToJSON());
  EXPECT_FALSE(cv.Find(2, 42, "0123456789abcdef0123456789abcdef", "x"));  // scanned another way
  EXPECT_FALSE(cv.Find(1, 43, "0123456789abcdef0123456789abcdef", "x"));  // another size
  EXPECT_FALSE(cv.Find(1, 42, "0123456789abcdef0123456789abcdee", "x"));
  // An empty MD5 never matches, which agrees with Add not keeping verdicts without a real MD5.
  EXPECT_FALSE(cv.Find(1, 42, "", "x"));
  // Hits counts successful Finds only: one out of the five calls.
  EXPECT_EQ(cv.Hits(), 1);
}

}  // namespace
}  // namespace qz
