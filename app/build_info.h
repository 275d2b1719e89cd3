// Build values of qz: fixed names and versions, and the texts formed from
// them once at start-up. Read-only after InitBuildInfo.
#pragma once

#include <string>

namespace qz {

inline constexpr const char kAppName[] = "qz";
inline constexpr const char kAppVersion[] = "1.8.2";
inline constexpr const char kBuildRevision[] = "24fbb40";
inline constexpr const char kPlatformOS[] = "linux";
inline constexpr const char kPlatformArch[] = "amd64";

// Forms BuildTag, FullVersion, TitleFormat and the version-check address.
// Called once by the start-up sequence; the accessors below form the values
// on first use as well, so they are safe in tests that skip start-up.
void InitBuildInfo();

const std::string& AppName();      // "qz"
const std::string& AppVersion();   // "1.8.2"
const std::string& BuildTag();     // "qz#linux-amd64.24fbb40"
const std::string& FullVersion();  // "1.8.2 qz#linux-amd64.24fbb40"
// "[*] %v - qz webshell scanner", kept in English (formatted by the version command).
const std::string& TitleFormat();
// The product web site's version document: base address + "/v1/qz/version.json".
// The base comes from QZ_VERSION_URL in the environment, else from the build
// setting; empty when neither is set (no such service).
const std::string& VersionCheckURL();

}  // namespace qz
