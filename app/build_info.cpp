/*
 * Forms the application's name, version, build tag, title format and version-check address once,
 * in a function-local static built on the first call, and hands out references into it.
 * InitBuildInfo only forces that first construction, so every accessor also works when it was
 * never called.
 */
#include "app/build_info.h"

#include <cstdio>
#include <cstdlib>

#include "app/i18n.h"
#include "build_settings.h"

namespace qz {

namespace {

struct BuildInfo {
  std::string appName = kAppName;
  std::string appVersion = kAppVersion;
  std::string buildTag, fullVersion, titleFormat, versionURL;

  BuildInfo() {
    char buf[256];
    // With the header's constants this yields "qz#linux-amd64.24fbb40"; all parts are short, so
    // the 256-byte buffer holds it.
    snprintf(buf, sizeof buf, "%s#%s-%s.%s", kAppName, kPlatformOS, kPlatformArch, kBuildRevision);
    buildTag = buf;
    fullVersion = appVersion + " " + buildTag;
    // Translated before any catalogue is loaded, so it stays English.
    titleFormat = T("[*] %v - qz webshell scanner");
    std::string base = settings::kVersionBase;
    if (const char* env = getenv("QZ_VERSION_URL")) base = env;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) {
      snprintf(buf, sizeof buf, "/v1/%s/version.json", kAppName);
      versionURL = base + buf;
    }
  }
};

const BuildInfo& info() {
  // C++ initialises this static exactly once, even under concurrent first calls, and the returned
  // references stay valid for the rest of the run.
  static const BuildInfo b;
  return b;
}

}  // namespace

void InitBuildInfo() { (void)info(); }

const std::string& AppName() { return info().appName; }
const std::string& AppVersion() { return info().appVersion; }
const std::string& BuildTag() { return info().buildTag; }
const std::string& FullVersion() { return info().fullVersion; }
const std::string& TitleFormat() { return info().titleFormat; }
const std::string& VersionCheckURL() { return info().versionURL; }

}  // namespace qz
