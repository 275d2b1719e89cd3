/*
 * Holds the process-wide localisation state and works out the interface language. LoadCatalogue
 * fills the Chinese catalogue, switchI18n records the tag and decides whether it is Chinese, and T
 * reads both to translate. MatchesChinese checks the tag's form with parseTag and then inspects
 * its language, script and region. sysLocaleLanguage picks the tag from QZ_LANG, from LANG, and
 * from a geolocation request combined with the presence of Chinese locale files. The catalogue and
 * language are meant to be set during start-up, before T is used from other threads.
 */
#include "app/i18n.h"

#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "build_settings.h"
#include "common/http.h"
#include "common/log.h"

namespace qz {
namespace {

enum Lang : int { kNoLocaliser = -1, kEnglish = 0, kChinese = 1 };

// Written only during initialisation (before other threads exist), then read-only.
std::unordered_map<std::string, std::string> g_catalogue;
// Starts as kNoLocaliser, so T returns its input until switchI18n runs. The release store there
// pairs with the acquire load in T.
std::atomic<int> g_lang{kNoLocaliser};
std::string g_langTag = "en-US";
std::string g_localeDir = "/usr/share/locale/zh_CN/LC_MESSAGES";

std::string lower(std::string s) {
  // ASCII-only lowering, independent of the C locale, unlike tolower.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool allAlpha(const std::string& s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  // An empty text fails all three checks, so an empty subtag as in "en--US" fails wherever a
  // subtag is tested.
  return !s.empty();
}
bool allDigit(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
bool allAlnum(const std::string& s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return !s.empty();
}

struct Tag {
  std::string language, script, region;
};

// Parses a BCP 47 language tag ('_' accepted as separator). False when it is not well-formed.
bool parseTag(const std::string& text, Tag& tag) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '-' || c == '_') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece is always pushed, so `parts` is never empty and parts[0] is always valid; ""
  // yields one empty part that fails the check below.
  parts.push_back(cur);
  size_t i = 0;
  const std::string& lang = parts[0];
  // The primary subtag must be 2-3 or 5-8 letters; four letters are refused.
  if (!allAlpha(lang) || lang.size() < 2 || lang.size() > 8 || lang.size() == 4) return false;
  tag.language = lower(lang);
  ++i;
  // Up to three extended language subtags.
  for (int k = 0; k < 3 && i < parts.size() && parts[i].size() == 3 && allAlpha(parts[i]) && tag.language.size() <= 3;
       ++k)
    ++i;
  // For example, "zh-Hans-CN" gives language "zh", script "hans" and region "cn".
  if (i < parts.size() && parts[i].size() == 4 && allAlpha(parts[i])) tag.script = lower(parts[i++]);
  // A region is two letters or three digits, as in "es-419".
  if (i < parts.size() &&
      ((parts[i].size() == 2 && allAlpha(parts[i])) || (parts[i].size() == 3 && allDigit(parts[i]))))
    tag.region = lower(parts[i++]);
  // Variants, extensions and private use: checked for form only.
  while (i < parts.size()) {
    const std::string& p = parts[i];
    // A one-character subtag opens an extension. After "x" the following subtags may be 1-8
    // characters; after any other singleton they must be 2-8. A singleton with nothing valid after
    // it, as in "en-x", fails.
    if (p.size() == 1 && allAlnum(p)) {
      bool privateUse = lower(p) == "x";
      ++i;
      size_t n = 0;
      while (i < parts.size() && allAlnum(parts[i]) && parts[i].size() <= 8 && (privateUse || parts[i].size() >= 2)) {
        if (!privateUse && parts[i].size() == 1) break;
        ++i;
        ++n;
      }
      if (n == 0) return false;
      continue;
    }
    // A variant is 5-8 alphanumerics, or 4 starting with a digit, such as "1996".
    bool variant = allAlnum(p) && ((p.size() >= 5 && p.size() <= 8) || (p.size() == 4 && p[0] >= '0' && p[0] <= '9'));
    if (!variant) return false;
    ++i;
  }
  return true;
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool askRegionIsChinese() {
  std::string base = GeoipBaseURL();
  if (base.empty()) return false;
  // Any transport failure or a status of 0 counts as "not Chinese", so an unreachable service
  // never selects Chinese.
  http::Response r = http::Get(base + "/iso", {}, std::chrono::seconds(3));
  if (!r.ok() || r.status == 0) return false;
  return IsChineseRegion(r.body);
}

}  // namespace

bool MatchesChinese(const std::string& tagText) {
  Tag t;
  if (!parseTag(tagText, t)) return false;
  if (t.language != "zh") return false;
  // Simplified Chinese: explicitly, or implied by any region but the three that write Traditional.
  if (!t.script.empty()) return t.script == "hans";
  return t.region != "tw" && t.region != "hk" && t.region != "mo";
}

Error LoadCatalogue(const std::string& yamlText) {
  YAML::Node root;
  try {
    // YAML::Load throws on malformed text; the exception is turned into a returned Error.
    root = YAML::Load(yamlText);
  } catch (const YAML::Exception& ex) {
    return Error::New(std::string("zh-CN.yaml: ") + ex.what());
  }
  std::unordered_map<std::string, std::string> cat;
  // An empty document parses as a null node and yields an empty catalogue, not an error.
  if (root && !root.IsNull()) {
    if (!root.IsMap()) return Error::New("zh-CN.yaml: the catalogue is not a mapping");
    for (const auto& kv : root) {
      if (!kv.first.IsScalar() || !kv.second.IsScalar())
        return Error::New("zh-CN.yaml: entry " + (kv.first.IsScalar() ? kv.first.Scalar() : std::string("?")) +
                          " is not a text");
      cat[kv.first.Scalar()] = kv.second.Scalar();
    }
  }
  // Entries are collected in a local map first, so a failed load leaves the previous catalogue in
  // place.
  g_catalogue = std::move(cat);
  return Error();
}

size_t CatalogueSize() { return g_catalogue.size(); }

std::string T(const std::string& text) {
  if (g_lang.load(std::memory_order_acquire) != kChinese) return text;
  auto it = g_catalogue.find(text);
  return it == g_catalogue.end() ? text : it->second;
}

void switchI18n(const std::string& language) {
  // The empty text is recorded and matched as "en-US".
  g_langTag = language.empty() ? "en-US" : language;
  g_lang.store(MatchesChinese(language.empty() ? "en-US" : language) ? kChinese : kEnglish, std::memory_order_release);
}

std::string CurrentLanguage() { return g_langTag; }

std::string GeoipBaseURL() {
  std::string base = settings::kGeoipUrl;
  // A set but empty QZ_GEOIP_URL leaves the base empty, which makes askRegionIsChinese return
  // false without a request.
  if (const char* env = getenv("QZ_GEOIP_URL")) base = env;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool IsChineseRegion(const std::string& body) {
  std::string b = lower(body);
  // An exact match ignoring case: "CN" matches, but a body of "cn\n" with a trailing newline does
  // not.
  return b == "cn" || b == "hk" || b == "mo" || b == "tw";
}

void SetLocaleDirForTest(const std::string& dir) { g_localeDir = dir; }

std::string sysLocaleLanguage() {
  // A non-empty QZ_LANG is returned as it stands, without validation.
  if (const char* q = getenv("QZ_LANG"); q && *q) return q;
  const char* l = getenv("LANG");
  std::string lang = l ? l : "";
  std::string low = lower(lang);
  // This is a prefix test, so "zh_CN.UTF-8" and "ZH-cn" both give "zh-CN".
  if (low.rfind("zh-cn", 0) == 0 || low.rfind("zh_cn", 0) == 0) return "zh-CN";
  // Both checks always run here, so the geolocation request is made whenever neither QZ_LANG nor
  // LANG settles the choice.
  bool region = askRegionIsChinese();
  bool localeFiles = isDir(g_localeDir);
  if (region && localeFiles) return "zh-CN";
  // Strips an encoding suffix: "en_US.UTF-8" gives "en_US", and an unset LANG gives "".
  return lang.substr(0, lang.find('.'));
}

}  // namespace qz
