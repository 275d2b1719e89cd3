/*
 * Implements the rule-hit, list-overturn and counting steps of the verdict. Each one changes a
 * ScanResult in place, and the list and count steps also update the scan summary.
 */
#include "engine/decide.h"

namespace qz {

void ReplaceFirst(std::string& s, std::string_view what, std::string_view with) {
  // An empty pattern would be found at position 0 and would insert `with` at the front.
  if (what.empty()) return;
  size_t p = s.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
}

void ApplyRuleHit(MetaResult&& meta, ScanResult& res) {
  // Only the MetaResult base part of res is overwritten; its other fields keep their values.
  static_cast<MetaResult&>(res) = std::move(meta);
  if (res.Handle == 0) {
    res.Type = RTYPE_SUSP;
  } else if (res.Handle > 0) {
    res.Type = RTYPE_BLACK;
    res.Judge = JTYPE_YARA;
  }
}

bool ApplyListVerdict(ScanResult& r, char listed, ListSource src, ScanRpt& rpt) {
  const bool cloud = src == ListSource::kCloud;
  const JTYPE judge = cloud ? JTYPE_CLOUDMD5 : JTYPE_LOCALMD5;
  bool changed = false;
  if (listed == 'b') {
    ++rpt.MatchCount;
    if (cloud) r.CloudType = RTYPE_BLACK;
    // A black listing of a file that is already black only counts in MatchCount. For example, a
    // cached 'b' on a rule-black file leaves Judge as JTYPE_YARA.
    changed = r.Type != RTYPE_BLACK;
    if (changed) {
      ++rpt.BWMatched[r.Rule];
      r.Type = RTYPE_BLACK;
      r.Judge = judge;
      ++rpt.JbCount;
    }
    if (changed || !cloud) {
      ReplaceFirst(r.Description, "疑似", "");
      ReplaceFirst(r.Description, "人工鉴定", "清理");
    }
  } else if (listed == 'w') {
    ++rpt.MatchCount;
    changed = r.Type != RTYPE_WHITE;
    if (changed) {
      ++rpt.BWMatched[r.Rule];
      r.Type = RTYPE_WHITE;
      r.Judge = judge;
      ++rpt.JwCount;
      // Unlike the black branch, CloudType is set here only when the type actually changes.
      if (cloud) r.CloudType = RTYPE_WHITE;
    }
  }
  return changed;
}

void CountVerdict(RTYPE t, ScanRpt& rpt) {
  if (t == RTYPE_BLACK) {
    ++rpt.BlackCount;
  } else if (t == RTYPE_WHITE) {
    ++rpt.WhiteCount;
  } else if (t == RTYPE_SUSP) {
    ++rpt.SuspCount;
  }
}

}  // namespace qz
