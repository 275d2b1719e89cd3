// Scan options of one session and the two path filters it applies: the
// extension filter (which files are scanned) and the system-directory filter
// (which scan roots are left out).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/verdict.h"

namespace qz {

struct ScanOption {
  CLOUD_PROCESS_FLAGS JUDGE_FLAG = 0;    // always 0; nothing reads it
  std::vector<std::string> ExcludeExts;  // ".jpg"; ignored when IncludeExts is not empty
  std::vector<std::string> IncludeExts;  // when not empty, only these are scanned
  std::string ApiDomain;                 // cloud API base address
  std::string CacheName;                 // local result cache file ("cache.db")
  std::string PHPBin;                    // external PHP binary for decoding; empty for none
  bool PHPDeep = false;                  // use the deep PHP decoder
  int MinSsdeepThresHold = 0;            // above 0: replaces the fuzzy-hash threshold
  // Incremental scans: the state file kept between scans ("" for none), what
  // the verdicts depend on beyond the engine's own options (rule set digest,
  // program version, configuration), and whether every file is read again.
  std::string StatePath;
  std::string StateTag;
  bool FullScan = false;

  // Lower-cases both lists in place and builds the extension filter. Must run
  // before SkipByExit; may run again.
  void mustBuild();
  // True when a file with this extension (".php", or "" for none) is not scanned.
  bool SkipByExit(std::string_view ext) const;

 private:
  std::set<std::string, std::less<>> excludeMap;
  std::set<std::string, std::less<>> includeMap;
  // Which test SkipByExit applies, chosen by mustBuild (kept as a mode rather
  // than a closure so that copies of the options stay valid).
  enum class SkipMode { None, UnlessIncluded, IfExcluded } skipExt = SkipMode::None;
};

// True when a scan root lies in a system tree ("/proc/…", "/dev/…", …) and is
// to be left out; "/dev/shm" and below are kept. Matches the text as given.
bool SkipDirByName(const std::string& path);

// The extension of a path: from the last dot of its last element to the end,
// dot included; "" when that element has no dot.
std::string FileExt(std::string_view path);

// Simple per-character Unicode lower-casing of UTF-8 text. Bytes that are not
// valid UTF-8 are kept as they are.
std::string LowerText(std::string_view s);

}  // namespace qz
