#include "app/version_check.h"

#include <chrono>
#include <regex>

#include "app/build_info.h"
#include "build_settings.h"
#include "common/http.h"

namespace qz {

namespace {

// Reads "major.minor.revision": leading digits of each part; what cannot be read is 0.
void parseVersion(const std::string& v, long long out[3]) {
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    long long n = 0;
    bool any = false;
    while (pos < v.size() && v[pos] >= '0' && v[pos] <= '9') {
      if (n < 100000000000LL) n = n * 10 + (v[pos] - '0');
      ++pos;
      any = true;
    }
    out[i] = any ? n : 0;
    // Only a dot right after the number leads to the next part.
    if (pos < v.size() && v[pos] == '.' && any) {
      ++pos;
    } else {
      for (int j = i + 1; j < 3; ++j) out[j] = 0;
      return;
    }
  }
}

}  // namespace

const std::string& ConfiguredProductSite() {
  static const std::string site = settings::kProductSite;
  return site;
}

std::string HelpSite() { return ConfiguredProductSite().empty() ? kProductSite : ConfiguredProductSite(); }

bool IsNewerVersion(const std::string& newest, const std::string& current) {
  long long a[3], b[3];
  parseVersion(newest, a);
  parseVersion(current, b);
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

Result<std::string> ExtractVersionText(const std::string& body) {
  // '.' stops at a line end, so the greedy capture ends at the line's last quote.
  static const std::regex re("\"version\":\\s*\"(.*)\"");
  std::smatch m;
  if (!std::regex_search(body, m, re)) return Error::New("not match version text");
  return m[1].str();
}

Result<std::string> checkNewVersion() {
  const std::string& url = VersionCheckURL();
  if (url.empty()) return Error::New("no version-check address is configured");
  // A scan waits for this answer, so it must not hang on a slow network.
  http::Request req;
  req.url = url;
  req.timeout = std::chrono::seconds(10);
  req.max_body = 1u << 20;  // a version document is a few hundred bytes
  auto resp = http::Do(req);
  if (!resp.ok()) return resp.err;
  if (resp.status != 200) return Error::New("Server InvalidResponse Code");
  return ExtractVersionText(resp.body);
}

}  // namespace qz
