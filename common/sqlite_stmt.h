// A prepared SQLite statement that finalises itself: the one wrapper over
// sqlite3_stmt, used by the result database and the local result cache.
// Header-only: the modules that use it link SQLite themselves.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace qz {

// The connection's last error message ("out of memory" without a connection).
inline Error SqliteError(sqlite3* db) { return Error::New(db ? sqlite3_errmsg(db) : "out of memory"); }

class SqliteStmt {
 public:
  SqliteStmt(sqlite3* db, const std::string& sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr);
  }
  ~SqliteStmt() { sqlite3_finalize(st_); }
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  Error PrepareError() const { return rc_ == SQLITE_OK ? Error() : SqliteError(db_); }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  void Bind(int i, const std::string& s) {
    sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  // Bytes bound as a blob (compared byte for byte, whatever their encoding);
  // they must outlive the next Step.
  void BindBlob(int i, std::string_view b) { sqlite3_bind_blob64(st_, i, b.data(), b.size(), SQLITE_STATIC); }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(st_); }
  // Readies the statement to run again, its bindings cleared.
  void Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Error StepError() const { return SqliteError(db_); }
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
  std::string Text(int col) {
    const unsigned char* p = sqlite3_column_text(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  // The column's bytes as stored (a blob or text value, unconverted).
  std::string Bytes(int col) {
    const void* p = sqlite3_column_blob(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_;
};

}  // namespace qz
