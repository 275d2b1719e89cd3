/*
 * Implements the SQLite-backed result cache and the two local judgers. Ping opens or creates the
 * file, creates the bucket table in a writable transaction, commits, and then holds a read
 * transaction until Close, so every Get sees one state of the file. LocalJudger looks each
 * result's MD5 up in that cache and overturns the verdict only when the stored value is a single
 * character. NewLocalJudger pings the cache before it builds the judger, so a judger's task never
 * starts on a cache that failed to open.
 */
#include "engine/judger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file.h"
#include "common/log.h"
#include "common/sqlite_stmt.h"
#include "engine/decide.h"

namespace qz {

namespace {

// Wraps the name in double quotes and doubles any embedded quote, so `a"b` becomes `"a""b"` and
// the name cannot end the identifier early inside the SQL text.
std::string quoteIdent(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// ---- SimpleBoltCacheR ----

SimpleBoltCacheR::SimpleBoltCacheR(std::string name, std::string bucket)
    : name(std::move(name)), bucket_(std::move(bucket)) {}

SimpleBoltCacheR::~SimpleBoltCacheR() { Close(); }

Error SimpleBoltCacheR::sqlError(const std::string& what) {
  // db_ is null when the open call could not allocate a handle, so there is no handle to ask for a
  // message.
  std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
  return Error::New(what.empty() ? msg : what + msg);
}

Error SimpleBoltCacheR::exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return Error();
  std::string text = msg ? msg : sqlite3_errmsg(db_);
  sqlite3_free(msg);
  return Error::New(text);
}

Error SimpleBoltCacheR::Ping() {
  if (db_) return Error();
  // Create the file ourselves so that it gets permission bits 0600, not the
  // library's default.
  if (UniqueFd fd(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600)); !fd && errno != EEXIST) {
    return ErrnoError("open " + name, errno);
  }
  if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    Error e = sqlError("");
    // A failed open can still leave a handle that must be closed; db_ is reset so that Close does
    // not close it a second time.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return e;
  }
  // A lock held by another process makes BEGIN IMMEDIATE wait up to 1000 ms and then fail, which
  // fails Ping.
  sqlite3_busy_timeout(db_, 1000);
  Error e = Begin(true);
  if (!e) {
    if (Error c = exec("CREATE TABLE IF NOT EXISTS " + quoteIdent(bucket_) +
                       " (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")) {
      e = Error::Wrap("Could not create bucket: " + c.Text(), c);
    }
  }
  if (!e) e = Commit();
  // The read transaction stays open until Close. Set fails from here on until Begin(true) is
  // called.
  if (!e) e = Begin(false);
  if (e) {
    Close();
    return e;
  }
  return Error();
}

Error SimpleBoltCacheR::Begin(bool writable) {
  if (!db_) return Error::New("Does not exist");
  // Any open transaction is rolled back, so writes that were not committed are lost; a caller must
  // Commit before switching.
  if (inTx_) {
    (void)exec("ROLLBACK");
    inTx_ = false;
  }
  if (Error e = exec(writable ? "BEGIN IMMEDIATE" : "BEGIN")) return e;
  inTx_ = true;
  writable_ = writable;
  if (!writable) {
    // Take the read lock now, so the transaction sees one state of the file
    // from here on (a deferred transaction would only lock on its first read).
    if (Error e = exec("SELECT count(*) FROM sqlite_master")) {
      (void)exec("ROLLBACK");
      inTx_ = false;
      return e;
    }
  }
  return Error();
}

Error SimpleBoltCacheR::Commit() {
  if (!db_ || !inTx_) return Error::New("tx closed");
  Error e = exec("COMMIT");
  // A failed COMMIT is rolled back so the connection is not left inside a transaction; inTx_ is
  // cleared either way.
  if (e) (void)exec("ROLLBACK");
  inTx_ = false;
  return e;
}

Result<std::string> SimpleBoltCacheR::Get(const std::string& key) {
  if (!db_) return Error::New("Does not exist");
  SqliteStmt st(db_, "SELECT value FROM " + quoteIdent(bucket_) + " WHERE key = ?1");
  if (Error e = st.PrepareError()) return e;
  st.Bind(1, key);
  int rc = st.Step();
  if (rc == SQLITE_ROW) return st.Bytes(0);
  // This exact text is part of the Cache contract that callers rely on.
  if (rc == SQLITE_DONE) return Error::New("Key not found");
  return st.StepError();
}

Error SimpleBoltCacheR::Set(const std::string& key, const std::string& value) {
  if (!db_) return Error::New("Does not exist");
  if (!inTx_ || !writable_) return Error::New("tx not writable");
  SqliteStmt st(db_, "INSERT OR REPLACE INTO " + quoteIdent(bucket_) + " (key, value) VALUES (?1, ?2)");
  if (Error e = st.PrepareError()) return e;
  st.Bind(1, key);
  st.Bind(2, value);
  if (st.Step() != SQLITE_DONE) return st.StepError();
  return Error();
}

void SimpleBoltCacheR::Close() {
  if (!db_) return;
  // Writes that were not committed are discarded.
  if (inTx_) (void)exec("ROLLBACK");
  inTx_ = false;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// ---- DummyJudger ----

DummyJudger::DummyJudger(ScanRpt& rpt) : JudgerBase(rpt) { startTask(); }

DummyJudger::~DummyJudger() { Close(); }

void DummyJudger::judge(ResultPtr r) {
  p.Matched[r->Rule]++;
  countAndPass(std::move(r), true);
}

std::unique_ptr<DummyJudger> NewDummyJudger(ScanRpt& rpt) { return std::make_unique<DummyJudger>(rpt); }

// ---- LocalJudger ----

LocalJudger::LocalJudger(ScanRpt& rpt, std::unique_ptr<Cache> c) : JudgerBase(rpt), cache(std::move(c)) { startTask(); }

LocalJudger::~LocalJudger() { Close(); }

void LocalJudger::judge(ResultPtr r) {
  p.Matched[r->Rule]++;
  // Results without an MD5 cannot be looked up. Any Get error, including a missing key, leaves the
  // verdict unchanged, and so does any value that is not exactly one character long.
  if (!r->MD5.empty()) {
    Result<std::string> got = cache->Get(r->MD5);
    if (got.ok() && got.value.size() == 1) ApplyListVerdict(*r, got.value[0], ListSource::kLocalCache, p);
  }
  // With passAll false, only results that are black or suspicious after a possible overturn go on.
  countAndPass(std::move(r), false);
}

Result<std::unique_ptr<LocalJudger>> NewLocalJudger(ScanRpt& rpt, const std::string& cacheName) {
  auto cache = std::make_unique<SimpleBoltCacheR>(cacheName);
  if (Error e = cache->Ping()) {
    StdLog("NewCacheReader error", e.Text());
    return e;
  }
  return std::make_unique<LocalJudger>(rpt, std::move(cache));
}

}  // namespace qz
