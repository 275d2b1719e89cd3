// The result database "data.db": black and suspicious verdicts of one scan and
// one row of summary counters, in SQLite.
//
// DBWriter is the scan's side (one writer per scan, a fresh file each time);
// DBReader is the reports' side (read-only, shared cache). SQLiteDB
// implements both. Every verdict insert commits by itself, so a reader sees
// each verdict written before the writing process died.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "engine/verdict.h"

struct sqlite3;

namespace qz {

class CsvFile;

// Rows of the three tables, in column order.
struct TblB {
  int64_t Id = 0;
  int64_t Stype = 0;
  int64_t Jtype = 0;
  int64_t Ctype = 0;
  int64_t SuggestOp = 0;
  std::string Lang;
  int64_t Size = 0;
  std::string Filepath;
  std::string Md5hash;
  std::string Description;
  std::string MaliciousData;
};
struct TblS : TblB {};
struct TblSummary {
  int64_t Id = 0;
  int64_t Bcount = 0;
  int64_t Wcount = 0;
  int64_t Scount = 0;
  int64_t Cloudvalid = 0;
  int64_t Jwcount = 0;
  int64_t Jbcount = 0;
  int64_t Mcount = 0;
  int64_t Fcount = 0;
  int64_t Size = 0;
  int64_t Starttime = 0;
  int64_t Endtime = 0;
  std::string Rulever;
  std::string Appver;
};

// Called once per row by the batch readers; its error is ignored.
using RowCallback = std::function<Error(const ScanResult&)>;

class DBWriter {
 public:
  virtual ~DBWriter() = default;
  virtual Error BeginWrite() = 0;
  virtual void Close() = 0;
  virtual Error CommitWrite() = 0;
  virtual Error Create(const std::string& path) = 0;
  virtual Result<int64_t> WriteBlack(const ScanResult& r) = 0;
  virtual Error WriteReport(const ScanRpt& rpt) = 0;
  virtual Result<int64_t> WriteSusp(const ScanResult& r) = 0;
};

class DBReader {
 public:
  virtual ~DBReader() = default;
  virtual Error BatchReadBlack(int64_t firstId, const RowCallback& fn) = 0;
  virtual Error BatchReadSusp(int64_t firstId, const RowCallback& fn) = 0;
  virtual void Close() = 0;
  // Write result.csv: black rows, then suspicious rows, numbered on.
  virtual Error GenerateReport(const std::string& csvPath) = 0;
  // Write result.csv with the rows of one verdict type (black or suspicious).
  virtual Error GenerateReportByType(const std::string& csvPath, RTYPE type) = 0;
  virtual Result<uint64_t> GetBlackCount() = 0;
  virtual Result<uint64_t> GetSuspCount() = 0;
  virtual Error Open(const std::string& path) = 0;
  virtual Result<ScanResult> ReadBlack(int64_t id) = 0;
  virtual Result<ScanRpt> ReadReport() = 0;
  virtual Result<ScanResult> ReadSusp(int64_t id) = 0;
};

// A small pool of SQLite connections opened with the same settings.
class ConnPool {
 public:
  ConnPool(std::string target, int flags, bool writer) : target_(std::move(target)), flags_(flags), writer_(writer) {}
  ~ConnPool();
  ConnPool(const ConnPool&) = delete;
  ConnPool& operator=(const ConnPool&) = delete;

  // A connection for the caller's exclusive use until Release.
  Result<sqlite3*> Acquire();
  void Release(sqlite3* db);
  bool Writer() const { return writer_; }
  // Closes every idle connection but one and runs `sql` on that last one
  // (some settings can only change while one connection is open).
  void RunOnLastConnection(const char* sql);

 private:
  Result<sqlite3*> openOne();
  std::string target_;
  int flags_;
  bool writer_;
  std::mutex mu_;
  std::vector<sqlite3*> idle_;
};

class SQLiteDB : public DBWriter, public DBReader {
 public:
  SQLiteDB() = default;
  ~SQLiteDB() override;

  // DBWriter
  Error BeginWrite() override;
  void Close() override;
  Error CommitWrite() override;
  Error Create(const std::string& path) override;
  Result<int64_t> WriteBlack(const ScanResult& r) override;
  Error WriteReport(const ScanRpt& rpt) override;
  Result<int64_t> WriteSusp(const ScanResult& r) override;

  // DBReader
  Error BatchReadBlack(int64_t firstId, const RowCallback& fn) override;
  Error BatchReadSusp(int64_t firstId, const RowCallback& fn) override;
  Error GenerateReport(const std::string& csvPath) override;
  Error GenerateReportByType(const std::string& csvPath, RTYPE type) override;
  Result<uint64_t> GetBlackCount() override;
  Result<uint64_t> GetSuspCount() override;
  Error Open(const std::string& path) override;
  Result<ScanResult> ReadBlack(int64_t id) override;
  Result<ScanRpt> ReadReport() override;
  Result<ScanResult> ReadSusp(int64_t id) override;

  // Rows of tbl_s plus rows of tbl_b whose ctype is 0.
  Result<uint64_t> GetCloudCount();

 private:
  Result<int64_t> writeVerdict(const char* table, const ScanResult& r);
  Result<ScanResult> readOne(const char* table, int64_t id, bool withPattern);
  Error batchRead(const char* table, int64_t firstId, const RowCallback& fn);
  Result<uint64_t> count(const std::string& sql);
  // Writes the CSV records of one table, numbering from `seq`.
  Error writeRecords(const char* table, CsvFile& out, int64_t& seq, bool logRecords);

  sqlite3* session = nullptr;     // connection holding the BeginWrite transaction
  std::unique_ptr<ConnPool> orm;  // every statement outside that transaction
};

// Makes a fresh database at `path` (the old file is removed).
Result<std::unique_ptr<DBWriter>> NewSQLiteWriter(const std::string& path);
// Opens an existing database read-only.
Result<std::unique_ptr<DBReader>> NewSQLiteReader(const std::string& path);

// The SQLite URI under which readers open `path` (read-only, shared cache).
std::string ReaderURI(const std::string& path);

}  // namespace qz
