// Language-specific scans. Until the decoders are wired in, each one matches
// the file as it is.
#include "engine/yara_scanner.h"

namespace qz {

Result<ScanResult> YaraScanner::ScanPHP(const std::string& path) { return ScanFile(path); }

Result<ScanResult> YaraScanner::ScanASP(const std::string& path) { return ScanFile(path); }

Result<ScanResult> YaraScanner::ScanWAR(const std::string& path) { return ScanFile(path); }

}  // namespace qz
