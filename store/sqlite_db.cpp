/*
 * Stores scan verdicts and the scan summary in a SQLite file and reads them back. A ConnPool hands
 * out connections, and the Conn guard returns each one at the end of its scope. A writer pool puts
 * every new connection in WAL mode with syncing off; a reader pool opens the file read-only
 * through a URI. Create removes any old file and its companion files, then builds three tables in
 * one transaction. BeginWrite keeps one connection with an open transaction in `session` until
 * CommitWrite or Close.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file.h"
#include "common/log.h"
#include "common/sqlite_stmt.h"

namespace qz {
namespace {

// tbl_b and tbl_s share one column layout, so the same column list and rowToResult serve both
// tables.
const char* const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS `tbl_b` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "`stype` INTEGER DEFAULT 0 NOT NULL, `jtype` INTEGER DEFAULT 0 NOT NULL, `ctype` INTEGER DEFAULT 0 NOT NULL, "
    "`suggest_op` INTEGER DEFAULT 0 NOT NULL, `lang` INTEGER DEFAULT 0 NOT NULL, `size` INTEGER DEFAULT 0 NOT NULL, "
    "`filepath` TEXT NOT NULL, `md5hash` TEXT NULL, `description` TEXT NULL, `malicious_data` TEXT NULL)",
    "CREATE TABLE IF NOT EXISTS `tbl_s` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "`stype` INTEGER DEFAULT 0 NOT NULL, `jtype` INTEGER DEFAULT 0 NOT NULL, `ctype` INTEGER DEFAULT 0 NOT NULL, "
    "`suggest_op` INTEGER DEFAULT 0 NOT NULL, `lang` INTEGER DEFAULT 0 NOT NULL, `size` INTEGER DEFAULT 0 NOT NULL, "
    "`filepath` TEXT NOT NULL, `md5hash` TEXT NULL, `description` TEXT NULL, `malicious_data` TEXT NULL)",
    "CREATE TABLE IF NOT EXISTS `tbl_summary` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "`bcount` INTEGER DEFAULT 0 NOT NULL, `wcount` INTEGER DEFAULT 0 NOT NULL, `scount` INTEGER DEFAULT 0 NOT NULL, "
    "`cloudvalid` INTEGER DEFAULT 0 NOT NULL, `jwcount` INTEGER DEFAULT 0 NOT NULL, "
    "`jbcount` INTEGER DEFAULT 0 NOT NULL, `mcount` INTEGER DEFAULT 0 NOT NULL, `fcount` INTEGER DEFAULT 0 NOT NULL, "
    "`size` INTEGER DEFAULT 0 NOT NULL, `starttime` INTEGER DEFAULT 0 NOT NULL, "
    "`endtime` INTEGER DEFAULT 0 NOT NULL, `rulever` TEXT NULL, `appver` TEXT NULL, "
    "`interrupted` INTEGER DEFAULT 0 NOT NULL)",
};

// rowToResult reads the columns by position in this order: 0 is id and 10 is malicious_data.
const char kRowColumns[] =
    "`id`, `stype`, `jtype`, `ctype`, `suggest_op`, `lang`, `size`, `filepath`, `md5hash`, `description`, "
    "`malicious_data`";

Error sqlError(sqlite3* db) { return SqliteError(db); }

Error sqlError(int rc) { return Error::New(sqlite3_errstr(rc)); }

// Error text of a failed system call in the usual "op path: reason" form.
Error exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return Error();
  Error e = Error::New(msg ? msg : sqlite3_errstr(rc));
  sqlite3_free(msg);
  return e;
}

using Stmt = SqliteStmt;

// Borrows one connection of the pool for the scope.
class Conn {
 public:
  // With no pool, the guard stores an error and leaves db_ null, so the destructor releases
  // nothing.
  explicit Conn(ConnPool* pool) : pool_(pool) {
    if (!pool_) {
      err_ = Error::New("sql: database is closed");
      return;
    }
    auto r = pool_->Acquire();
    db_ = r.value;
    err_ = r.err;
  }
  ~Conn() {
    if (db_) pool_->Release(db_);
  }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  sqlite3* db() const { return db_; }
  const Error& err() const { return err_; }

 private:
  ConnPool* pool_;
  sqlite3* db_ = nullptr;
  Error err_;
};

// Indexes follow kRowColumns. Column 3 (ctype) is not copied, and column 10 is copied only when
// withPattern is set.
ScanResult rowToResult(Stmt& st, bool withPattern) {
  ScanResult r;
  r.ID = static_cast<uint64_t>(st.Int(0));
  r.Scan = st.Int(1);
  r.Judge = static_cast<JTYPE>(st.Int(2));
  r.SuggestOp = st.Int(4);
  r.Lang = st.Text(5);
  r.Size = st.Int(6);
  r.FileName = st.Text(7);
  r.MD5 = st.Text(8);
  r.Description = st.Text(9);
  if (withPattern) r.Pattern = st.Text(10);
  return r;
}

// A set time becomes whole seconds since the Unix epoch.
int64_t unixSeconds(const TimePoint& t) {
  if (!t.set) return -62135596800LL;  // the first second of year 1, as an unset time reads
  return std::chrono::duration_cast<std::chrono::seconds>(t.tp.time_since_epoch()).count();
}

// Removes a file that may be absent; other failures are returned.
Error removeIfPresent(const std::string& path) {
  // A missing file counts as success, so a first run with no earlier database goes ahead.
  if (::remove(path.c_str()) == 0 || errno == ENOENT) return Error();
  return PathError("remove", path, errno);
}

}  // namespace

// ---- connection pool ----

ConnPool::~ConnPool() {
  // Only idle connections are closed here; sqlite3_close_v2 defers the close while statements on a
  // handle are still unfinalized.
  for (sqlite3* db : idle_) sqlite3_close_v2(db);
}

Result<sqlite3*> ConnPool::openOne() {
  sqlite3* db = nullptr;
  // SQLite can return a handle even when opening fails. That handle carries the error text and
  // must still be closed; closing a null handle does nothing.
  int rc = sqlite3_open_v2(target_.c_str(), &db, flags_, nullptr);
  if (rc != SQLITE_OK) {
    Error e = db ? sqlError(db) : sqlError(rc);
    sqlite3_close_v2(db);
    return e;
  }
  // A connection waits up to 5000 ms for a lock held by another connection before giving up with a
  // busy error.
  sqlite3_busy_timeout(db, 5000);
  if (writer_) {
    // No flushes to disk. The write-ahead log lets read-only readers open the
    // file even after the writer was killed half-way through an insert (a
    // rollback journal left behind would need a writer to undo it first).
    Error e = exec(db, "PRAGMA synchronous = OFF");
    if (e.ok()) e = exec(db, "PRAGMA journal_mode = WAL");
    if (e) {
      sqlite3_close_v2(db);
      return e;
    }
  }
  return db;
}

// The mutex guards only the idle list. When the list is empty, a new connection is opened outside
// the lock, so the pool grows with concurrent demand.
Result<sqlite3*> ConnPool::Acquire() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return db;
    }
  }
  return openOne();
}

void ConnPool::Release(sqlite3* db) {
  std::lock_guard<std::mutex> lk(mu_);
  idle_.push_back(db);
}

// All idle connections but one are closed first, so that sql runs while the pool holds the file
// through a single idle connection. The result of sql is ignored.
void ConnPool::RunOnLastConnection(const char* sql) {
  std::lock_guard<std::mutex> lk(mu_);
  while (idle_.size() > 1) {
    sqlite3_close_v2(idle_.back());
    idle_.pop_back();
  }
  if (!idle_.empty()) (void)exec(idle_.back(), sql);
}

std::string ReaderURI(const std::string& path) {
  // Characters with a meaning in a URI are escaped so that any path names the file it says.
  std::string p;
  for (char c : path) {
    if (c == '%')
      p += "%25";
    else if (c == '?')
      p += "%3f";
    else if (c == '#')
      p += "%23";
    else
      p += c;
  }
  // For example, the path a/b?c.db becomes file:a/b%3fc.db?cache=shared&mode=ro.
  return "file:" + p + "?cache=shared&mode=ro";
}

// ---- SQLiteDB ----

SQLiteDB::~SQLiteDB() { Close(); }

// Removing the old file and its companions comes first, so the new database always starts empty.
Error SQLiteDB::Create(const std::string& path) {
  if (Error e = removeIfPresent(path)) {
    LogError("[sqlite] remove old database error: " + e.Text());
    return e;
  }
  // Companion files of an earlier, interrupted run would otherwise be replayed into the new file.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (Error e = removeIfPresent(path + suffix)) {
      LogError("[sqlite] remove old database error: " + e.Text());
      return e;
    }
  }
  // FULLMUTEX makes SQLite serialize the use of each handle across threads.
  auto pool = std::make_unique<ConnPool>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                         /*writer=*/true);
  auto first = pool->Acquire();
  if (first.err) {
    LogError("[sqlite] new sqlite db file error: " + first.err.Text());
    return first.err;
  }
  sqlite3* db = first.value;
  // A failed ping is only logged; table creation below decides success.
  if (Error e = exec(db, "SELECT 1")) LogError("[sqlite] ping sqlite db file error: " + e.Text());

  // The tables are created together. The first failing statement stops the loop, and ROLLBACK then
  // undoes the partly built schema.
  Error err = exec(db, "BEGIN");
  for (const char* sql : kCreateTables) {
    if (err) break;
    err = exec(db, sql);
  }
  if (err.ok()) err = exec(db, "COMMIT");
  if (err) {
    exec(db, "ROLLBACK");
    pool->Release(db);
    LogError("[sqlite] create sqlite db file error: " + err.Text());
    return err;
  }
  pool->Release(db);
  // Close acts on the previous pool, if any, before the new pool takes its place. The first
  // connection stays idle in the new pool for later use.
  Close();
  orm = std::move(pool);
  return Error();
}

Error SQLiteDB::Open(const std::string& path) {
  // Read-only, shared-cache opening comes from the URI built by ReaderURI.
  auto pool = std::make_unique<ConnPool>(
      ReaderURI(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_FULLMUTEX,
      /*writer=*/false);
  auto c = pool->Acquire();
  if (c.err) return c.err;
  // Opening is lazy; reading the schema proves the file is a database.
  Error e = exec(c.value, "SELECT count(*) FROM sqlite_master");
  pool->Release(c.value);
  if (e) return e;
  Close();
  orm = std::move(pool);
  return Error();
}

void SQLiteDB::Close() {
  // An unfinished write transaction is rolled back, and its connection is returned before the pool
  // is torn down.
  if (session && orm) {
    exec(session, "ROLLBACK");
    orm->Release(session);
  }
  session = nullptr;
  if (orm && orm->Writer()) {
    // A finished database goes back to the plain rollback journal, so that any
    // user who may read the file can open it read-only, also without write
    // access to its folder (a write-ahead log would need its shared-memory file).
    orm->RunOnLastConnection("PRAGMA journal_mode = DELETE");
  }
  orm.reset();
}

Error SQLiteDB::BeginWrite() {
  if (!orm) return Error::New("sql: database is closed");
  // Only one transaction may be open at a time. Its connection stays out of the pool until
  // CommitWrite or Close.
  if (session) return Error::New("sql: transaction already begun");
  auto c = orm->Acquire();
  if (c.err) return c.err;
  if (Error e = exec(c.value, "BEGIN")) {
    orm->Release(c.value);
    return e;
  }
  session = c.value;
  return Error();
}

Error SQLiteDB::CommitWrite() {
  if (!session) return Error::New("sql: transaction has already been committed or rolled back");
  Error e = exec(session, "COMMIT");
  // After a failed COMMIT, a ROLLBACK follows so the connection goes back to the pool with no
  // transaction open.
  if (e) exec(session, "ROLLBACK");
  if (orm) orm->Release(session);
  session = nullptr;
  return e;
}

Result<int64_t> SQLiteDB::writeVerdict(const char* table, const ScanResult& r) {
  Conn c(orm.get());
  if (c.err()) return {0, c.err()};
  Stmt st(c.db(), std::string("INSERT INTO `") + table +
                      "` (`stype`, `jtype`, `ctype`, `suggest_op`, `lang`, `size`, `filepath`, `md5hash`, "
                      "`description`, `malicious_data`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (Error e = st.PrepareError()) return {0, e};
  auto matched = MatchedStringToString(r.Matched);
  // Bind positions match the column list above: 3 takes CloudType into ctype, 4 writes 0, and 5
  // writes an empty lang.
  st.Bind(1, r.Scan);
  st.Bind(2, static_cast<int64_t>(r.Judge));
  st.Bind(3, static_cast<int64_t>(r.CloudType));
  st.Bind(4, int64_t{0});
  st.Bind(5, std::string());
  st.Bind(6, r.Size);
  st.Bind(7, r.FileName);
  st.Bind(8, r.MD5);
  st.Bind(9, r.Description);
  st.Bind(10, matched.value);
  if (st.Step() != SQLITE_DONE) return {0, st.StepError()};
  // sqlite3_changes on the same connection counts the rows of this insert, which is 1 after a
  // successful step.
  return int64_t{sqlite3_changes(c.db())};
}

Result<int64_t> SQLiteDB::WriteBlack(const ScanResult& r) { return writeVerdict("tbl_b", r); }
Result<int64_t> SQLiteDB::WriteSusp(const ScanResult& r) { return writeVerdict("tbl_s", r); }

Error SQLiteDB::WriteReport(const ScanRpt& rpt) {
  Conn c(orm.get());
  if (c.err()) {
    LogWarn(c.err().Text());
    return c.err();
  }
  // The summary table keeps a single row: earlier rows are deleted first, and the result of the
  // delete is ignored.
  exec(c.db(), "DELETE FROM `tbl_summary` WHERE (id >= 0)");
  Stmt st(c.db(),
          "INSERT INTO `tbl_summary` (`bcount`, `wcount`, `scount`, `cloudvalid`, `jwcount`, `jbcount`, `mcount`, "
          "`fcount`, `size`, `starttime`, `endtime`, `rulever`, `appver`, `interrupted`) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Error e = st.PrepareError();
  if (e.ok()) {
    st.Bind(1, rpt.BlackCount);
    st.Bind(2, rpt.WhiteCount);
    st.Bind(3, rpt.SuspCount);
    st.Bind(4, int64_t{rpt.CloudValid ? 1 : 0});
    st.Bind(5, rpt.JwCount);
    st.Bind(6, rpt.JbCount);
    st.Bind(7, rpt.MatchCount);
    st.Bind(8, rpt.FileTotal);
    st.Bind(9, int64_t{0});
    // An unset start or end time is stored as -62135596800.
    st.Bind(10, unixSeconds(rpt.ScanStart));
    st.Bind(11, unixSeconds(rpt.ScanEnd));
    st.Bind(12, rpt.RuleVersion);
    st.Bind(13, rpt.AppVersion);
    st.Bind(14, int64_t{rpt.Interrupted ? 1 : 0});
    if (st.Step() != SQLITE_DONE) e = st.StepError();
  }
  if (e) LogWarn(e.Text());
  return e;
}

Result<uint64_t> SQLiteDB::count(const std::string& sql) {
  Conn c(orm.get());
  if (c.err()) return {0, c.err()};
  Stmt st(c.db(), sql);
  if (Error e = st.PrepareError()) return {0, e};
  int rc = st.Step();
  // A missing row becomes an error rather than a count of zero.
  if (rc != SQLITE_ROW) return {0, rc == SQLITE_DONE ? Error::New("sql: no rows in result set") : st.StepError()};
  return static_cast<uint64_t>(st.Int(0));
}

Result<uint64_t> SQLiteDB::GetBlackCount() { return count("SELECT count(*) FROM `tbl_b`"); }
Result<uint64_t> SQLiteDB::GetSuspCount() { return count("SELECT count(*) FROM `tbl_s`"); }

Result<uint64_t> SQLiteDB::GetCloudCount() {
  auto s = count("SELECT count(*) FROM `tbl_s` WHERE (ctype = 0)");
  if (s.err) return {0, s.err};
  auto b = count("SELECT count(*) FROM `tbl_b` WHERE (ctype = 0)");
  if (b.err) return {0, b.err};
  // The sum counts rows with ctype 0 in both tables; either query's error stops the sum.
  return s.value + b.value;
}

Result<ScanResult> SQLiteDB::readOne(const char* table, int64_t id, bool withPattern) {
  Conn c(orm.get());
  if (c.err()) return c.err();
  Stmt st(c.db(), std::string("SELECT ") + kRowColumns + " FROM `" + table + "` WHERE (id = ?) LIMIT 1");
  if (Error e = st.PrepareError()) return e;
  st.Bind(1, id);
  int rc = st.Step();
  // "not exist" means that no row has this id.
  if (rc == SQLITE_DONE) return Error::New("not exist");
  if (rc != SQLITE_ROW) return st.StepError();
  return rowToResult(st, withPattern);
}

Result<ScanResult> SQLiteDB::ReadBlack(int64_t id) { return readOne("tbl_b", id, false); }
Result<ScanResult> SQLiteDB::ReadSusp(int64_t id) { return readOne("tbl_s", id, true); }

Result<ScanRpt> SQLiteDB::ReadReport() {
  Conn c(orm.get());
  // Every failure, whether getting a connection, preparing or stepping, is reported as "Not
  // exist".
  if (c.err()) return Error::New("Not exist");
  Stmt st(c.db(),
          "SELECT `bcount`, `wcount`, `scount`, `cloudvalid`, `jwcount`, `jbcount`, `mcount`, `fcount`, "
          "`starttime`, `endtime`, `rulever`, `appver`, `interrupted` FROM `tbl_summary` WHERE (id >= 0) ORDER BY id "
          "LIMIT 1");
  if (st.PrepareError() || st.Step() != SQLITE_ROW) return Error::New("Not exist");
  ScanRpt r;
  r.BlackCount = st.Int(0);
  r.WhiteCount = st.Int(1);
  r.SuspCount = st.Int(2);
  r.CloudValid = st.Int(3) == 1;
  r.JwCount = st.Int(4);
  r.JbCount = st.Int(5);
  r.MatchCount = st.Int(6);
  r.FileTotal = st.Int(7);
  // The stored seconds are turned back into time points, each marked as set.
  r.ScanStart = {true, std::chrono::system_clock::time_point(std::chrono::seconds(st.Int(8)))};
  r.ScanEnd = {true, std::chrono::system_clock::time_point(std::chrono::seconds(st.Int(9)))};
  r.RuleVersion = st.Text(10);
  r.AppVersion = st.Text(11);
  r.Interrupted = st.Int(12) == 1;
  return r;
}

Error SQLiteDB::batchRead(const char* table, int64_t firstId, const RowCallback& fn) {
  Conn c(orm.get());
  if (c.err()) return c.err();
  // Rows come in id order starting at firstId, all read through one connection and one statement.
  Stmt st(c.db(), std::string("SELECT ") + kRowColumns + " FROM `" + table + "` WHERE (id >= ?) ORDER BY id");
  if (Error e = st.PrepareError()) return e;
  st.Bind(1, firstId);
  for (;;) {
    int rc = st.Step();
    if (rc == SQLITE_DONE) return Error();
    if (rc != SQLITE_ROW) return st.StepError();
    ScanResult r = rowToResult(st, true);
    (void)fn(r);  // a callback failure does not stop the walk
  }
}

Error SQLiteDB::BatchReadBlack(int64_t firstId, const RowCallback& fn) { return batchRead("tbl_b", firstId, fn); }
Error SQLiteDB::BatchReadSusp(int64_t firstId, const RowCallback& fn) { return batchRead("tbl_s", firstId, fn); }

Result<std::unique_ptr<DBWriter>> NewSQLiteWriter(const std::string& path) {
  auto db = std::make_unique<SQLiteDB>();
  // When Create fails, the partly built database object is destroyed on return.
  if (Error e = db->Create(path)) return e;
  return std::unique_ptr<DBWriter>(std::move(db));
}

Result<std::unique_ptr<DBReader>> NewSQLiteReader(const std::string& path) {
  auto db = std::make_unique<SQLiteDB>();
  if (Error e = db->Open(path)) return e;
  return std::unique_ptr<DBReader>(std::move(db));
}

}  // namespace qz
