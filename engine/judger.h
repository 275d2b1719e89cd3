// The local judging stages and the local result cache.
//
// DummyJudger only counts verdicts into the session summary and passes every
// one on. LocalJudger also looks each file's MD5 up in the result cache
// ("cache.db"), where an administrator lists files as black ("b") or white
// ("w"); a listed verdict is overturned, and only black and suspicious
// verdicts are passed on. Each judger runs one task, the only writer of the
// summary's counters while the scan runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/error.h"
#include "engine/judger_base.h"
#include "engine/verdict.h"

struct sqlite3;

namespace qz {

// A key-value cache with one bucket.
class Cache {
 public:
  virtual ~Cache() = default;
  virtual void Close() = 0;
  // The value under `key`; "Key not found" when none, "Does not exist" when not open.
  virtual Result<std::string> Get(const std::string& key) = 0;
  // Opens the cache and readies it for Get.
  virtual Error Ping() = 0;
  virtual Error Set(const std::string& key, const std::string& value) = 0;
};

// The file-backed cache: an SQLite file in which the bucket "main" is a table
// (key TEXT PRIMARY KEY, value). The file is created with permission bits 0600
// when missing; a file locked by another process makes Ping fail after 1 second.
class SimpleBoltCacheR : public Cache {
 public:
  explicit SimpleBoltCacheR(std::string name, std::string bucket = "main");
  ~SimpleBoltCacheR() override;
  SimpleBoltCacheR(const SimpleBoltCacheR&) = delete;
  SimpleBoltCacheR& operator=(const SimpleBoltCacheR&) = delete;

  void Close() override;
  Result<std::string> Get(const std::string& key) override;
  // Opens (creating when missing) the file, creates the bucket in a writable
  // transaction, then keeps a read-only transaction open until Close.
  Error Ping() override;
  // Stores through the open transaction; fails in a read-only one.
  Error Set(const std::string& key, const std::string& value) override;
  // Ends the open transaction (if any) and begins a new one.
  Error Begin(bool writable);
  // Commits the open transaction.
  Error Commit();

 private:
  Error exec(const std::string& sql);
  Error sqlError(const std::string& what);

  std::string name;
  sqlite3* db_ = nullptr;
  std::string bucket_;
  bool inTx_ = false;
  bool writable_ = false;
};

// Counts and passes on every verdict.
class DummyJudger : public JudgerBase {
 public:
  explicit DummyJudger(ScanRpt& rpt);
  ~DummyJudger() override;

 private:
  void judge(ResultPtr r) override;
};

// Overturns verdicts from the result cache; passes on black and suspicious ones.
class LocalJudger : public JudgerBase {
 public:
  LocalJudger(ScanRpt& rpt, std::unique_ptr<Cache> cache);
  ~LocalJudger() override;

 private:
  void judge(ResultPtr r) override;
  void finish() override { cache->Close(); }
  std::unique_ptr<Cache> cache;
};

std::unique_ptr<DummyJudger> NewDummyJudger(ScanRpt& rpt);
// Opens the cache file `cacheName`; on failure logs "NewCacheReader error <err>"
// and returns the error.
Result<std::unique_ptr<LocalJudger>> NewLocalJudger(ScanRpt& rpt, const std::string& cacheName);

}  // namespace qz
