/*
 * Keeps verdicts across scans in an SQLite file and shares them within one scan in memory.
 * Verdicts travel as byte strings made by EncodeVerdict and read back by DecodeVerdict.
 * ScanState::Open checks the file's format tag, then either wipes the file rows (new key or full
 * scan) or loads them all into entries_. During the walk Lookup reuses and marks entries and
 * Record writes rows in batched transactions. Finish then commits the last batch and deletes the
 * rows under the walked roots that were never met. ContentVerdicts maps (kind, size, binary MD5)
 * to an encoded verdict under one mutex.
 */
#include "engine/scan_state.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.h"
#include "common/path.h"
#include "common/sqlite_stmt.h"

namespace qz {

// ---- identity ----

FileIdentity FileIdentity::Of(const struct stat& st) {
  FileIdentity id;
  id.dev = static_cast<uint64_t>(st.st_dev);
  id.ino = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds fold into one count, e.g. 3 s and 5 ns give 3000000005, so any
  // sub-second change alters the identity.
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

// ---- verdict encoding ----
//
// A format byte, then the fields in a fixed order: whole numbers as LEB128
// varints (signed ones zig-zag coded), texts as a varint length and the bytes.

namespace {

constexpr char kVerdictFormat = 2;  // 2: the SHA-256 of a flagged file follows the matches

// LEB128: seven bits per byte, low bits first, high bit set on every byte but the last; e.g. 300
// becomes 0xAC 0x02.
void putU(std::string& o, uint64_t v) {
  while (v >= 0x80) {
    o += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  o += static_cast<char>(v);
}
// Zig-zag coding maps small magnitudes of either sign to small codes: 0→0, -1→1, 1→2, -2→3.
void putI(std::string& o, int64_t v) { putU(o, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
void putS(std::string& o, std::string_view s) {
  putU(o, s.size());
  o.append(s);
}

// Cursor over the remaining bytes. Any malformed read clears ok and returns an empty value, and
// later reads go on harmlessly, so callers check ok only once at the end.
struct In {
  std::string_view d;
  bool ok = true;
  uint64_t u() {
    uint64_t v = 0;
    // At most ten bytes are read (shifts 0 to 63). Running out of data or having no terminating
    // byte by then fails.
    for (int shift = 0; shift < 64; shift += 7) {
      if (d.empty()) break;
      const auto b = static_cast<uint8_t>(d.front());
      d.remove_prefix(1);
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  int64_t i() {
    const uint64_t z = u();
    // Undoes zig-zag: ~(z & 1) + 1 is all ones for odd z and zero for even z, so 3 gives 1 ^ ~0 =
    // -2.
    return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  std::string s() {
    const uint64_t n = u();
    // A length larger than what is left fails instead of reading past the data.
    if (!ok || n > d.size()) {
      ok = false;
      return {};
    }
    std::string out(d.substr(0, n));
    d.remove_prefix(n);
    return out;
  }
};

}  // namespace

std::string EncodeVerdict(const ScanResult& r) {
  std::string o;
  o.reserve(64 + r.MD5.size() + r.Ssdeep.size() + r.Description.size());
  o += kVerdictFormat;
  // The order of both lists must match DecodeVerdict exactly. The enum fields are widened to int64
  // and coded like the other signed numbers.
  for (int64_t v : {r.Scan, r.Handle, r.Option, r.Decode, r.SuggestOp, r.Size, int64_t{r.Type}, int64_t{r.CloudType},
                    int64_t{r.Judge}})
    putI(o, v);
  for (const std::string* s : {&r.Lang, &r.Author, &r.Version, &r.Date, &r.Description, &r.Pattern, &r.Tag, &r.Rule,
                               &r.MD5, &r.SubName, &r.Decoder, &r.Ssdeep})
    putS(o, *s);
  // The count comes before the matches so the decoder can bound it before reserving.
  putU(o, r.Matched.size());
  for (const YrMatch& m : r.Matched) {
    putS(o, m.Name);
    putU(o, m.Offset);
    putS(o, m.Data);
    putI(o, m.LineNo);
  }
  putS(o, r.SHA256);
  return o;
}

bool DecodeVerdict(std::string_view data, ScanResult& r) {
  // Blobs with any other format byte are rejected, so verdicts written in another layout count as
  // absent.
  if (data.empty() || data.front() != kVerdictFormat) return false;
  In in{data.substr(1)};
  int64_t type = 0, cloudType = 0, judge = 0;
  // Fields are written into r as they are read, so r is partly overwritten when decoding fails.
  for (int64_t* v : {&r.Scan, &r.Handle, &r.Option, &r.Decode, &r.SuggestOp, &r.Size, &type, &cloudType, &judge})
    *v = in.i();
  r.Type = static_cast<RTYPE>(type);
  r.CloudType = static_cast<RTYPE>(cloudType);
  r.Judge = static_cast<JTYPE>(judge);
  for (std::string* s : {&r.Lang, &r.Author, &r.Version, &r.Date, &r.Description, &r.Pattern, &r.Tag, &r.Rule, &r.MD5,
                         &r.SubName, &r.Decoder, &r.Ssdeep})
    *s = in.s();
  const uint64_t n = in.u();
  // This check also keeps a damaged count from driving a huge reserve.
  if (!in.ok || n > in.d.size()) return false;  // every match takes at least one byte
  r.Matched.clear();
  r.Matched.reserve(n);
  for (uint64_t k = 0; k < n && in.ok; ++k) {
    YrMatch m;
    m.Name = in.s();
    m.Offset = in.u();
    m.Data = in.s();
    m.LineNo = in.i();
    r.Matched.push_back(std::move(m));
  }
  r.SHA256 = in.s();
  // Leftover bytes after the hash make the blob invalid as well.
  return in.ok && in.d.empty();
}

// ---- state file ----

namespace {

// Stored in the meta table of a new file and compared on every open.
constexpr const char* kFormat = "qz-scan-state 1";

Error sqlError(sqlite3* db, const std::string& what) {
  // A null handle means SQLite could not even allocate the connection.
  return Error::New("[scan state] " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Error exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  // All statements in the string run in order; the message SQLite allocates is copied into the
  // Error and then freed.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return Error();
  Error e = Error::New(std::string("[scan state] ") + (msg ? msg : sqlite3_errmsg(db)));
  sqlite3_free(msg);
  return e;
}

// Creates the file with permission bits 0600 when it is missing, so that the
// verdicts and paths it keeps are readable by the owner alone.
void createPrivate(const std::string& path) {
  // O_EXCL leaves an existing file untouched and O_NOFOLLOW refuses a link. Failures are ignored
  // here because the SQLite open that follows reports its own.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Wall-clock time, so it can be compared with the file times that stat reports.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Opens the file and readies its tables; the stored format must be ours.
Result<sqlite3*> openStateDb(const std::string& path) {
  createPrivate(path);
  sqlite3* db = nullptr;
  // NOFOLLOW refuses a symbolic link at the path, and FULLMUTEX serialises use of the one
  // connection across threads.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    Error e = sqlError(db, "open " + path);
    sqlite3_close(db);
    return e;
  }
  // Waits up to 2000 ms for another connection's lock before a statement reports busy.
  sqlite3_busy_timeout(db, 2000);
  // Every statement is idempotent. INSERT OR IGNORE tags only a new file, so an existing file
  // carrying another tag fails the check below.
  Error e = exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE IF NOT EXISTS files(path BLOB PRIMARY KEY, dev INTEGER NOT NULL, ino INTEGER NOT NULL,"
                 " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL, racy INTEGER NOT NULL,"
                 " verdict BLOB NOT NULL) WITHOUT ROWID;"
                 "INSERT OR IGNORE INTO meta(name, value) VALUES('format', 'qz-scan-state 1');");
  if (!e) {
    SqliteStmt st(db, "SELECT value FROM meta WHERE name = 'format'");
    // A missing format row also counts as foreign.
    const bool ours = st.Step() == SQLITE_ROW && st.Text(0) == kFormat;
    if (!ours) e = Error::New("[scan state] " + path + " is not a state file of this format");
  }
  if (e) {
    sqlite3_close(db);
    return e;
  }
  return db;
}

// The stored key, "" when there is none.
std::string storedKey(sqlite3* db) {
  SqliteStmt st(db, "SELECT value FROM meta WHERE name = 'key'");
  return st.Step() == SQLITE_ROW ? st.Bytes(0) : std::string();
}

}  // namespace

Result<std::unique_ptr<ScanState>> ScanState::Open(const std::string& path, const std::string& key, bool full,
                                                   int64_t now) {
  Result<sqlite3*> db = openStateDb(path);
  if (!db.ok()) {
    // Not ours or damaged beyond SQLite's recovery: start a new one. A path
    // that is a link or a folder is left alone (the removal fails or is refused).
    struct stat st;
    // Only a regular file is replaced. If lstat fails or the path is something else, the original
    // open error is returned.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return db.err;
    StdLog(db.err.Text(), "- starting a new one");
    // The WAL, shared-memory and journal companions are removed too, so the new database starts
    // with no log from the old one.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    db = openStateDb(path);
    if (!db.ok()) return db.err;
  }
  std::unique_ptr<ScanState> s(new ScanState());
  s->db_ = db.value;
  // For example, a start of 10000000000 ns sets the bound at 8000000000 ns, and files changed at
  // or after it are stored as racy.
  s->racyFromNs_ = (now ? now : nowNs()) - kRacyWindowNs;
  // A wipe clears the rows and stores the new key in one transaction. entries_ then stays empty,
  // so every Lookup misses.
  if (full || storedKey(s->db_) != key) {
    Error e = exec(s->db_, "BEGIN IMMEDIATE; DELETE FROM files;");
    if (!e) {
      SqliteStmt st(s->db_, "INSERT OR REPLACE INTO meta(name, value) VALUES('key', ?)");
      st.BindBlob(1, key);
      if (st.PrepareError() || st.Step() != SQLITE_DONE) e = sqlError(s->db_, "store key");
    }
    if (!e) e = exec(s->db_, "COMMIT");
    // The rollback keeps the old rows and key, and the error is returned without a ScanState.
    if (e) {
      (void)exec(s->db_, "ROLLBACK");
      return e;
    }
  } else if (Error e = s->load()) {
    return e;
  }
  // Prepared once and rebound for every Record call.
  s->put_ =
      std::make_unique<SqliteStmt>(s->db_,
                                   "INSERT OR REPLACE INTO files(path, dev, ino, size, mtime, ctime, racy, verdict)"
                                   " VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  if (s->put_->PrepareError()) return sqlError(s->db_, "prepare");
  return s;
}

Error ScanState::load() {
  SqliteStmt st(db_, "SELECT path, dev, ino, size, mtime, ctime, racy, verdict FROM files");
  if (st.PrepareError()) return sqlError(db_, "read");
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    Entry e;
    e.id.dev = static_cast<uint64_t>(st.Int(1));
    e.id.ino = static_cast<uint64_t>(st.Int(2));
    e.id.size = st.Int(3);
    e.id.mtimeNs = st.Int(4);
    e.id.ctimeNs = st.Int(5);
    e.racy = st.Int(6) != 0;
    e.verdict = st.Bytes(7);
    // The raw path bytes are the map key; path is the table's primary key, so no two rows collide.
    entries_.emplace(st.Bytes(0), std::move(e));
  }
  // Any final step result other than SQLITE_DONE means the read stopped early.
  if (rc != SQLITE_DONE) return sqlError(db_, "read");
  return Error();
}

ScanState::~ScanState() {
  // The commit result is ignored here, since a destructor has no one to report to.
  if (pending_ > 0) (void)flush();
  put_.reset();  // finalised before its connection closes
  sqlite3_close(db_);
}

std::optional<ScanResult> ScanState::Lookup(const std::string& path, const FileIdentity& id) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  Entry& e = it->second;
  // The entry is marked met even when it cannot be reused, so Finish keeps it: the file still
  // exists.
  e.met = true;
  // A racy entry is never reused; the file is scanned again and Record overwrites its row.
  if (e.racy || !(e.id == id)) return std::nullopt;
  ScanResult r;
  // A blob that does not decode is treated as a miss.
  if (!DecodeVerdict(e.verdict, r)) return std::nullopt;
  r.FileName = path;
  ++reused_;
  return r;
}

void ScanState::Record(const std::string& path, const FileIdentity& id, const ScanResult& verdict) {
  // After any failure nothing more is written this session. Record changes only the table, not
  // entries_.
  if (failed_ || verdict.MD5.empty()) return;
  if (pending_ == 0) {
    // The first row of a batch opens the transaction; IMMEDIATE takes the write lock at once.
    if (Error e = exec(db_, "BEGIN IMMEDIATE")) {
      StdLog(e.Text());
      failed_ = true;
      return;
    }
  }
  // Either time inside the window marks the row racy, e.g. an mtime of 9000000000 ns against a
  // bound of 8000000000 ns.
  const bool racy = id.mtimeNs >= racyFromNs_ || id.ctimeNs >= racyFromNs_;
  const std::string blob = EncodeVerdict(verdict);
  put_->BindBlob(1, path);
  put_->Bind(2, static_cast<int64_t>(id.dev));
  put_->Bind(3, static_cast<int64_t>(id.ino));
  put_->Bind(4, id.size);
  put_->Bind(5, id.mtimeNs);
  put_->Bind(6, id.ctimeNs);
  put_->Bind(7, int64_t{racy ? 1 : 0});
  put_->BindBlob(8, blob);
  const int rc = put_->Step();
  // Reset lets the same statement be rebound for the next row.
  put_->Reset();
  if (rc != SQLITE_DONE) {
    StdLog(sqlError(db_, "write").Text());
    (void)exec(db_, "ROLLBACK");
    pending_ = 0;
    failed_ = true;
    return;
  }
  // With kBatch at 1024, the 1024th row of a batch commits it; flush itself logs and sets failed_.
  if (++pending_ >= kBatch) (void)flush();
}

Error ScanState::flush() {
  if (pending_ == 0) return Error();
  // Cleared before the commit so that a failed batch is not committed again by the destructor.
  pending_ = 0;
  Error e = exec(db_, "COMMIT");
  if (e) {
    StdLog(e.Text());
    (void)exec(db_, "ROLLBACK");
    failed_ = true;
  }
  return e;
}

Error ScanState::Finish(const std::vector<std::string>& roots) {
  if (Error e = flush()) return e;
  // A write failure earlier in the scan makes Finish report an error without deleting anything.
  if (failed_) return Error::New("[scan state] not written completely");
  // Paths as the walk forms them: the root as given for a file, its cleaned
  // form joined with the names below it for a folder.
  auto below = [&](const std::string& path) {
    for (const std::string& r : roots) {
      if (path == r) return true;
      const std::string dir = CleanPath(r);
      // A root of "." covers every relative path and "/" every absolute one; otherwise the cleaned
      // root plus a slash must prefix the path, e.g. root "a/b/" covers "a/b/x.php" but not
      // "a/bc/x.php".
      if (dir == "." ? path[0] != '/' : path.compare(0, dir.size() + 1, dir == "/" ? "/" : dir + "/") == 0) return true;
    }
    return false;
  };
  SqliteStmt del(db_, "DELETE FROM files WHERE path = ?");
  if (del.PrepareError()) return sqlError(db_, "prepare");
  Error e = exec(db_, "BEGIN IMMEDIATE");
  for (auto it = entries_.begin(); !e && it != entries_.end();) {
    // Empty paths are skipped before below is called, since it reads path[0]. An empty roots list
    // drops nothing.
    if (it->second.met || it->first.empty() || !below(it->first)) {
      ++it;
      continue;
    }
    del.BindBlob(1, it->first);
    if (del.Step() != SQLITE_DONE) e = sqlError(db_, "drop gone files");
    del.Reset();
    // erase returns the next iterator, so the loop goes on without skipping an entry.
    it = entries_.erase(it);
  }
  if (!e) e = exec(db_, "COMMIT");
  // On any delete error all deletions roll back together.
  if (e) (void)exec(db_, "ROLLBACK");
  return e;
}

// ---- verdicts by content ----

bool ContentVerdicts::makeKey(int kind, int64_t size, std::string_view md5, Key& k) {
  // Only 32 lowercase hex digits make a key. Uppercase or any other length gives no key, so Find
  // misses and Add does nothing.
  if (md5.size() != 32) return false;
  k.kind = kind;
  k.size = size;
  for (size_t i = 0; i < 16; ++i) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int hi = nib(md5[2 * i]), lo = nib(md5[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Two digits form one byte, e.g. "a5" gives 0xa5.
    k.md5[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

size_t ContentVerdicts::KeyHash::operator()(const Key& k) const {
  uint64_t h;
  // The first eight digest bytes are taken in host byte order. The size is multiplied by an odd
  // constant so equal digests of different sizes still spread.
  std::memcpy(&h, k.md5.data(), sizeof h);  // MD5 bytes are already well mixed
  return static_cast<size_t>(h ^ static_cast<uint64_t>(k.size) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.kind));
}

std::optional<ScanResult> ContentVerdicts::Find(int kind, int64_t size, std::string_view md5,
                                                const std::string& path) const {
  Key k;
  if (!makeKey(kind, size, md5, k)) return std::nullopt;
  std::string blob;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = map_.find(k);
    if (it == map_.end()) return std::nullopt;
    // The blob is copied under the lock and decoded outside it, so the mutex covers only the map
    // access.
    blob = it->second;
    // A hit is counted even when the blob then fails to decode.
    ++hits_;
  }
  ScanResult r;
  if (!DecodeVerdict(blob, r)) return std::nullopt;
  r.FileName = path;
  return r;
}

void ContentVerdicts::Add(int kind, const ScanResult& verdict) {
  Key k;
  if (!makeKey(kind, verdict.Size, verdict.MD5, k)) return;
  std::string blob = EncodeVerdict(verdict);
  std::lock_guard<std::mutex> lk(mu_);
  // Once the table is full, new contents are dropped, and emplace keeps the first verdict already
  // stored for a key.
  if (map_.size() >= kMaxEntries) return;
  map_.emplace(k, std::move(blob));
}

int64_t ContentVerdicts::Hits() const {
  // Read under the same mutex that Find holds when it counts hits.
  std::lock_guard<std::mutex> lk(mu_);
  return hits_;
}

}  // namespace qz
