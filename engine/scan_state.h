// What a scan remembers for the next one, and what it reuses within itself.
//
// ScanState is the incremental state file (an SQLite file beside data.db):
// per scanned file its identity as the walk saw it (device, inode, size,
// modification and change times in nanoseconds) and the verdict the scanner
// gave it, before any judging. The whole file is tagged with a key: the rule
// set's digest, the scanner's version and every option that changes verdicts.
// A later scan whose key is the same takes the stored verdict of every file
// whose identity did not change instead of reading and matching it again; a
// different key drops every entry. Changes are written in batches, one
// transaction each, in WAL mode, so a scan that is killed leaves a consistent
// file behind (at worst the last batch is missing, and those files are simply
// scanned again next time).
//
// ContentVerdicts is the in-memory table of one scan that lets a file whose
// size and MD5 equal those of a file already matched in the same way take
// that file's verdict without being matched again.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "engine/verdict.h"

struct sqlite3;

namespace qz {

class SqliteStmt;

// A file's identity as lstat/fstatat reports it. A content change moves the
// change time even when the modification time is put back afterwards.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  static FileIdentity Of(const struct stat& st);
  bool operator==(const FileIdentity&) const = default;
};

// The verdict fields in a compact binary form (every field of ScanResult but
// the file name, which is the entry's own path, and the database id).
std::string EncodeVerdict(const ScanResult& r);
// False (and `out` unspecified) when `data` is not a complete encoding.
bool DecodeVerdict(std::string_view data, ScanResult& out);

class ScanState {
 public:
  // A file changed this close before the scan began (or later) is scanned
  // again next time whatever its identity says: a change made in the same
  // clock tick as the walk's look at it would leave the times unchanged.
  // Two seconds covers the coarsest timestamps of common file systems.
  static constexpr int64_t kRacyWindowNs = 2'000'000'000;
  // Entries written per transaction.
  static constexpr size_t kBatch = 1024;

  // Opens or creates the state file at `path` (permission bits 0600; a
  // symbolic link there is refused) and loads its entries. When the stored
  // key differs from `key`, or `full` is set, every entry is dropped first.
  // A file that is not a state file of this format is replaced. `nowNs` is the
  // scan's start (wall clock, nanoseconds since the epoch; 0 for now).
  static Result<std::unique_ptr<ScanState>> Open(const std::string& path, const std::string& key, bool full,
                                                 int64_t nowNs = 0);
  ~ScanState();
  ScanState(const ScanState&) = delete;
  ScanState& operator=(const ScanState&) = delete;

  // The stored verdict of `path` when its identity is the stored one; its
  // FileName is `path`. Marks the entry as met by this scan either way.
  std::optional<ScanResult> Lookup(const std::string& path, const FileIdentity& id);
  // Remembers the scanner's verdict of `path`, read when it had identity `id`.
  // Verdicts of files that could not be read (no MD5) are not remembered.
  void Record(const std::string& path, const FileIdentity& id, const ScanResult& verdict);
  // Writes what is left of the last batch, then drops the entries below one of
  // `roots` (as the walk joins them) that this scan did not meet: files that
  // are gone. Entries below other folders stay for scans of those folders.
  Error Finish(const std::vector<std::string>& roots);

  size_t Entries() const { return entries_.size(); }
  // Files taken from the state by Lookup in this scan.
  int64_t Reused() const { return reused_; }

 private:
  struct Entry {
    FileIdentity id;
    bool racy = false;
    bool met = false;
    std::string verdict;  // EncodeVerdict
  };
  ScanState() = default;
  Error load();
  Error flush();

  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteStmt> put_;  // the row writer
  std::unordered_map<std::string, Entry> entries_;
  size_t pending_ = 0;  // rows written in the open transaction
  int64_t racyFromNs_ = 0;
  int64_t reused_ = 0;
  bool failed_ = false;  // a write failed: stop writing, keep scanning
};

// Verdicts of this scan by content: (how the file was scanned, size, MD5).
// Safe to use from several scanning threads.
class ContentVerdicts {
 public:
  // Entries kept at most; later contents are not remembered.
  static constexpr size_t kMaxEntries = 1u << 18;

  // The verdict of a file with this content scanned the same way, if any,
  // with FileName set to `path`.
  std::optional<ScanResult> Find(int kind, int64_t size, std::string_view md5, const std::string& path) const;
  // Remembers a verdict (its MD5 and Size say the content).
  void Add(int kind, const ScanResult& verdict);
  // Files that took a remembered verdict.
  int64_t Hits() const;

 private:
  struct Key {
    int kind;
    int64_t size;
    std::array<uint8_t, 16> md5;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  static bool makeKey(int kind, int64_t size, std::string_view md5, Key& out);
  mutable std::mutex mu_;
  std::unordered_map<Key, std::string, KeyHash> map_;  // EncodeVerdict
  mutable int64_t hits_ = 0;
};

}  // namespace qz
