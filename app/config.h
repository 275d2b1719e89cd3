// The configuration file (<executable>.yml in ConfDir): which file extensions
// a scan leaves out or limits itself to. Read at the start of every scan;
// written with the defaults only when it does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace qz {

struct CustomRule {
  std::string Description;      // "description"
  std::vector<std::string> LR;  // "lr"
};

struct Config {
  std::string ExtRule;                  // "rule", left out when empty
  std::string OutDir;                   // "output_dir", left out when empty
  std::string CacheDB;                  // "cache", left out when empty
  std::vector<std::string> ExcludeExt;  // "exclude"
  std::vector<std::string> IncludeExt;  // "include"
  CustomRule Rule;                      // "custome_rule", left out when both fields are empty
  // "max_scan_mib", left out when 0: files larger than this many MiB are not
  // matched whole, only their head and tail (0: the built-in 32 MiB).
  int64_t MaxScanMiB = 0;
};

// Fills ExcludeExt with the sixteen default extensions.
void MakeDefaultCfg(Config& cfg);

// Reads the file at `path` into `cfg`. A missing file gives the defaults, which
// are then written there (the error of writing is returned). A file that
// cannot be read or decoded logs "config format error" and returns the error;
// `cfg` keeps what was decoded before the failure. An existing file is never
// rewritten.
Error loadConf(Config& cfg, const std::string& path);

// The record as YAML text, in the file's layout.
std::string ConfigToYAML(const Config& cfg);
// Writes the record as YAML to `path` (created or truncated, mode 0644).
Error SaveConfig(const Config& cfg, const std::string& path);

// The record in a one-line, human-readable form for log lines.
std::string ConfigString(const Config& cfg);

}  // namespace qz
