// Self-update of the running executable from the update server.
//
// The server publishes, under its base address B (ending with "/"):
//   B + name + "/" + platform + ".json"                 release information {"Version", "Sha256"}
//   B + name + "/" + current + "/" + new + "/" + platform  a bsdiff 4 patch from current to new
//   B + name + "/" + new + "/" + platform + ".gz"        the whole new executable, gzip'd
// The new bytes are taken only when their SHA-256 equals the published digest.
#pragma once

#include <chrono>
#include <string>

#include "common/error.h"

namespace qz {

struct UpdateSettings {
  std::string baseURL;         // update server base address; "/" is appended when missing
  std::string exePath;         // the executable to replace
  std::string currentVersion;  // e.g. "1.8.2"; "dev" never updates
  std::string name = "qz";
  std::string platform = "linux-amd64";
  std::chrono::milliseconds infoTimeout{30000};
  std::chrono::milliseconds downloadTimeout{600000};
};

// Runs the self-update. On success returns the release number of the release
// information (equal to the current version when nothing had to change).
Result<std::string> SelfUpdate(const UpdateSettings& s);

// The update server's base address: QZ_UPDATE_URL, else the build setting.
std::string UpdateBaseURL();

}  // namespace qz
