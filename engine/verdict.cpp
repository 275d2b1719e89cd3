/*
 * Gives printed names to the two verdict enumerations, orders a file's rule matches by offset, and
 * turns verdicts and the scan summary into text. ScanResult::ToJSON, MatchedStringToString and
 * ScanRpt::ToJSON build ojson objects key by key and print them through JsonDump. String fields
 * pass through str, and match lists through matchesJson, which Base64-encodes the matched bytes.
 * FormatRFC3339 writes the summary's start and end times in the local zone.
 */
#include "engine/verdict.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "common/crypto.h"
#include "common/json_util.h"

namespace qz {

std::string RtypeString(RTYPE t) {
  switch (t) {
    case RTYPE_UKNOWN:
      return "RTYPE_UKNOWN";
    case RTYPE_BLACK:
      return "RTYPE_BLACK";
    case RTYPE_WHITE:
      return "RTYPE_WHITE";
    case RTYPE_SUSP:
      return "RTYPE_SUSP";
    case RTYPE_GRAY:
      return "RTYPE_GRAY";
    case RTYPE_NOTEXIST:
      return "RTYPE_NOTEXIST";
  }
  // A value outside the named cases prints with its number, so 7 gives "RTYPE(7)".
  return "RTYPE(" + std::to_string(t) + ")";
}

std::string JtypeString(JTYPE t) {
  switch (t) {
    case JTYPE_YARA:
      return "JTYPE_YARA";
    case JTYPE_LOCALMD5:
      return "JTYPE_LOCALMD5";
    case JTYPE_CLOUDMD5:
      return "JTYPE_CLOUDMD5";
    case JTYPE_LOCALSSDEEP:
      return "JTYPE_LOCALSSDEEP";
    case JTYPE_CLOUDSSDEEP:
      return "JTYPE_CLOUDSSDEEP";
    case JTYPE_CUSTOM:
      return "JTYPE_CUSTOM";
  }
  // As with RtypeString, an unnamed stage such as 20 prints as "JTYPE(20)".
  return "JTYPE(" + std::to_string(t) + ")";
}

void YR_MACHED::SortByOffset() {
  std::sort(begin(), end(), [](const YrMatch& a, const YrMatch& b) { return a.Offset < b.Offset; });
}

std::string ScanResult::ToString() const {
  // Unknown, gray and not-existing verdicts keep the empty word, so the line has two spaces
  // between the file name and the description.
  const char* word = "";
  if (Type == RTYPE_BLACK)
    word = "black";
  else if (Type == RTYPE_WHITE)
    word = "white";
  else if (Type == RTYPE_SUSP)
    word = "suspicious";
  return FileName + " " + word + " " + Description + "\n";
}

namespace {

// nlohmann::json insists on valid UTF-8 for strings; verdict texts come from
// files and rules and may hold any bytes, so invalid sequences are replaced.
ojson str(const std::string& s) { return ojson(s); }

ojson matchesJson(const std::vector<YrMatch>& m) {
  // An empty list becomes JSON null, not an empty array, so MatchedStringToString prints "null"
  // and ToJSON stores null under yr_matched.
  if (m.empty()) return nullptr;
  ojson a = ojson::array();
  for (const auto& x : m) {
    ojson o;
    o["Name"] = str(x.Name);
    o["Offset"] = x.Offset;
    o["Data"] = Base64Encode(x.Data);
    o["line_no"] = x.LineNo;
    a.push_back(std::move(o));
  }
  return a;
}

std::string dump(const ojson& j) { return JsonDump(j); }

}  // namespace

Result<std::string> MatchedStringToString(const std::vector<YrMatch>& matches) { return dump(matchesJson(matches)); }

std::string ScanResult::ToJSON() const {
  ojson o;
  o["scan"] = Scan;
  o["handle"] = Handle;
  o["lang"] = str(Lang);
  o["option"] = Option;
  o["author"] = str(Author);
  o["version"] = str(Version);
  o["decode"] = Decode;
  o["date"] = str(Date);
  o["description"] = str(Description);
  o["suggest_op"] = SuggestOp;
  o["pattern"] = str(Pattern);
  o["tag"] = str(Tag);
  o["rule"] = str(Rule);
  o["yr_matched"] = matchesJson(Matched);
  o["id"] = ID;
  o["md5"] = str(MD5);
  o["size"] = Size;
  o["filename"] = str(FileName);
  o["subname"] = str(SubName);
  o["type"] = Type;
  o["cloud_type"] = CloudType;
  o["judge"] = Judge;
  o["decoder"] = str(Decoder);
  o["ssdeep"] = str(Ssdeep);
  return dump(o);
}

std::string FormatRFC3339(const TimePoint& t) {
  // An unset time prints this fixed text and never reads the clock value.
  if (!t.set) return "0001-01-01T00:00:00Z";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.tp.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  // Division truncates toward zero, so times before the epoch leave a negative remainder. For
  // example, -1.5 s gives secs -1 and frac -500000000, which this step turns into secs -2 and frac
  // 500000000.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  struct tm tmv;
  localtime_r(&secs, &tmv);
  char buf[64];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tmv);
  std::string out = buf;
  // Trailing zeros are dropped, so frac 120000000 prints ".12", and a whole second prints no
  // fraction at all.
  if (frac) {
    char f[16];
    snprintf(f, sizeof f, ".%09ld", frac);
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  // tm_gmtoff counts seconds east of UTC. For example, -19800 prints "-05:30", since 19800/3600 is
  // 5 and (19800%3600)/60 is 30.
  long off = tmv.tm_gmtoff;
  if (off == 0) return out + "Z";
  char z[48];
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  snprintf(z, sizeof z, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + z;
}

std::string ScanRpt::ToJSON() const {
  ojson o;
  o["b_count"] = BlackCount;
  o["w_count"] = WhiteCount;
  o["s_count"] = SuspCount;
  o["cloud_valid"] = CloudValid;
  o["jw_count"] = JwCount;
  o["jb_count"] = JbCount;
  o["m_count"] = MatchCount;
  o["f_total"] = FileTotal;
  o["start_time"] = FormatRFC3339(ScanStart);
  o["end_time"] = FormatRFC3339(ScanEnd);
  o["cost"] = Seconds;
  o["rule_version"] = str(RuleVersion);
  o["app_version"] = str(AppVersion);
  auto mapJson = [](const std::map<std::string, int64_t>& m) {
    ojson j = ojson::object();
    for (const auto& [k, v] : m) j[k] = v;
    return j;
  };
  o["Matched"] = mapJson(Matched);
  o["BWMatched"] = mapJson(BWMatched);
  if (Interrupted) o["interrupted"] = true;  // only then: a complete scan's report is unchanged
  return dump(o);
}

}  // namespace qz
