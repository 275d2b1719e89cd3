#include "engine/judger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"

namespace qz {

namespace {

std::string quoteIdent(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void replaceFirst(std::string& s, std::string_view what, std::string_view with) {
  size_t p = s.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
}

}  // namespace

// ---- SimpleBoltCacheR ----

SimpleBoltCacheR::SimpleBoltCacheR(std::string name, std::string bucket)
    : name(std::move(name)), bucket_(std::move(bucket)) {}

SimpleBoltCacheR::~SimpleBoltCacheR() { Close(); }

Error SimpleBoltCacheR::sqlError(const std::string& what) {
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
  int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return Error::New("open " + name + ": " + std::strerror(errno));
  }
  if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    Error e = sqlError("");
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return e;
  }
  sqlite3_busy_timeout(db_, 1000);
  Error e = Begin(true);
  if (!e) {
    if (Error c = exec("CREATE TABLE IF NOT EXISTS " + quoteIdent(bucket_) +
                       " (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")) {
      e = Error::Wrap("Could not create bucket: " + c.Text(), c);
    }
  }
  if (!e) e = Commit();
  if (!e) e = Begin(false);
  if (e) {
    Close();
    return e;
  }
  return Error();
}

Error SimpleBoltCacheR::Begin(bool writable) {
  if (!db_) return Error::New("Does not exist");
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
  if (e) (void)exec("ROLLBACK");
  inTx_ = false;
  return e;
}

Result<std::string> SimpleBoltCacheR::Get(const std::string& key) {
  if (!db_) return Error::New("Does not exist");
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT value FROM " + quoteIdent(bucket_) + " WHERE key = ?1";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlError("");
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  Result<std::string> out;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const void* p = sqlite3_column_blob(st, 0);
    int n = sqlite3_column_bytes(st, 0);
    out = std::string(p ? static_cast<const char*>(p) : "", static_cast<size_t>(n));
  } else if (rc == SQLITE_DONE) {
    out = Error::New("Key not found");
  } else {
    out = sqlError("");
  }
  sqlite3_finalize(st);
  return out;
}

Error SimpleBoltCacheR::Set(const std::string& key, const std::string& value) {
  if (!db_) return Error::New("Does not exist");
  if (!inTx_ || !writable_) return Error::New("tx not writable");
  sqlite3_stmt* st = nullptr;
  const std::string sql = "INSERT OR REPLACE INTO " + quoteIdent(bucket_) + " (key, value) VALUES (?1, ?2)";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlError("");
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  Error e;
  if (sqlite3_step(st) != SQLITE_DONE) e = sqlError("");
  sqlite3_finalize(st);
  return e;
}

void SimpleBoltCacheR::Close() {
  if (!db_) return;
  if (inTx_) (void)exec("ROLLBACK");
  inTx_ = false;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// ---- DummyJudger ----

DummyJudger::DummyJudger(ScanRpt& rpt) : p(rpt) {
  task_ = std::thread([this] { run(); });
}

DummyJudger::~DummyJudger() { Close(); }

void DummyJudger::Close() {
  inCh.Close();
  std::lock_guard<std::mutex> lk(closeMu_);
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

void DummyJudger::run() {
  while (auto r = inCh.Pop()) {
    ScanResult& v = **r;
    p.Matched[v.Rule]++;
    if (v.Type == RTYPE_BLACK) p.BlackCount++;
    if (v.Type == RTYPE_WHITE) p.WhiteCount++;
    if (v.Type == RTYPE_SUSP) p.SuspCount++;
    outCh.Push(std::move(*r));
  }
  outCh.Close();
}

std::unique_ptr<DummyJudger> NewDummyJudger(ScanRpt& rpt) { return std::make_unique<DummyJudger>(rpt); }

// ---- LocalJudger ----

LocalJudger::LocalJudger(ScanRpt& rpt, std::unique_ptr<Cache> c) : p(rpt), cache(std::move(c)) {
  task_ = std::thread([this] { run(); });
}

LocalJudger::~LocalJudger() { Close(); }

void LocalJudger::Close() {
  inCh.Close();
  std::lock_guard<std::mutex> lk(closeMu_);
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

void LocalJudger::judge(ScanResult& v) {
  p.Matched[v.Rule]++;
  if (v.MD5.empty()) return;
  Result<std::string> got = cache->Get(v.MD5);
  if (!got.ok() || got.value.size() != 1) return;
  if (got.value == "b") {
    if (v.Type != RTYPE_BLACK) {
      p.BWMatched[v.Rule]++;
      v.Type = RTYPE_BLACK;
      v.Judge = JTYPE_LOCALMD5;
      p.JbCount++;
    }
    p.MatchCount++;
    size_t at = v.Description.find("疑似");
    if (at != std::string::npos) v.Description.erase(at, std::strlen("疑似"));
    replaceFirst(v.Description, "人工鉴定", "清理");
  } else if (got.value == "w") {
    if (v.Type != RTYPE_WHITE) {
      p.BWMatched[v.Rule]++;
      v.Type = RTYPE_WHITE;
      v.Judge = JTYPE_LOCALMD5;
      p.JwCount++;
    }
    p.MatchCount++;
  }
}

void LocalJudger::run() {
  while (auto r = inCh.Pop()) {
    judge(**r);
    switch ((*r)->Type) {
      case RTYPE_BLACK:
        p.BlackCount++;
        outCh.Push(std::move(*r));
        break;
      case RTYPE_WHITE:
        p.WhiteCount++;
        break;
      case RTYPE_SUSP:
        p.SuspCount++;
        outCh.Push(std::move(*r));
        break;
      default:
        break;
    }
  }
  outCh.Close();
  cache->Close();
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
