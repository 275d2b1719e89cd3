// Where qz keeps its data: the folder of the executable or, in the installed
// layout (executable in <prefix>/qzguard/<dir>/), the sibling data and conf
// folders. Resolved once at start-up; read-only afterwards.
#pragma once

#include <string>

#include "common/error.h"

namespace qz {

struct Paths {
  std::string ExeDir;      // folder of the running executable
  std::string DataDir;     // ExeDir, or <qzguard>/data
  std::string ConfDir;     // ExeDir, or <qzguard>/conf
  std::string DbPath;      // DataDir/data.db
  std::string ConfigPath;  // ConfDir/<executable base name>.yml
};

// Computes the paths for an executable at `exePath` (absolute). In the
// installed layout it creates DataDir (mode 0755), ignoring any failure.
Paths ResolvePaths(const std::string& exePath);

// The running executable's path as the kernel reports it (/proc/self/exe).
Result<std::string> ExecutablePath();

// Resolves the paths of the running executable and keeps them for the
// accessors below. Fails only when the executable's path cannot be read.
Error InitPaths();
// Replaces the kept paths (tests, and the start-up sequence).
void SetPaths(const Paths& p);

const Paths& CurrentPaths();
const std::string& ExeDir();
const std::string& DataDir();
const std::string& ConfDir();
const std::string& DbPath();
const std::string& ConfigPath();

}  // namespace qz
