// How a file's verdict is decided. Each step is one function here, applied in
// this order; the comments name who calls it.
//
//   1. rule match     ApplyRuleHit      YaraScanner::ScanOpened / ScanMemory
//                                       (engine/yara_scanner.cpp)
//   2. fuzzy hash     ApplyFuzzyHash    YaraScanner::ScanOpened, on the first
//                                       2 MiB of the file
//   3. decoded text   DecodedWins       YaraScanner::scanDecoded (engine/lang_scan.cpp):
//                                       PHP and ASP files, the decoded text's
//                                       verdict when it is black or suspicious
//   4. list overturn  ApplyListVerdict  the judging stage: LocalJudger (result
//                                       cache, engine/judger.cpp) or NCloud
//                                       (cloud service, cloud/judger.cpp)
//   5. count, pass on CountVerdict      every judger (JudgerBase::countAndPass)
#pragma once

#include <string_view>
#include <vector>

#include "engine/fuzzy.h"
#include "engine/verdict.h"

namespace qz {

// Step 1: the first matching rule's metadata becomes the verdict's; a rule
// with handle 0 makes the file suspicious, one with a positive handle black
// (judged by the rules). Negative handles leave the type as it was.
void ApplyRuleHit(MetaResult&& meta, ScanResult& res);

// Step 2: hashes `prefix` (the file's first min(size, 2 MiB) bytes); every
// fuzzy-hash rule scoring at least `threshold` makes the file black (judged
// by the fuzzy hash) with that rule's name, language and category. `index`,
// when given, is `rules` prepared for speed; the verdict is the same.
void ApplyFuzzyHash(std::string_view prefix, const std::vector<SsdeepRecord>& rules, int threshold, ScanResult& res,
                    const FuzzyIndex* index = nullptr);

// Black or suspicious: a verdict worth reporting.
inline bool Flagged(const ScanResult& r) { return r.Type == RTYPE_BLACK || r.Type == RTYPE_SUSP; }

// Step 3: whether the decoded text's verdict replaces the plain file's (a
// suspicious one still gives way to a black verdict of the file's own text).
inline bool DecodedWins(const ScanResult& decoded) { return Flagged(decoded); }

// Step 4: where a black or white listing of a file's MD5 came from.
enum class ListSource {
  kLocalCache,  // cache.db: the description is rewritten on every black listing
  kCloud,       // the service: rewritten only when the listing overturns; sets CloudType
};
// Applies a listing ('b' black, 'w' white; anything else does nothing) to the
// verdict and the summary: MatchCount always grows; a listing that changes
// the type counts in BWMatched and JbCount/JwCount and sets Judge. A black
// listing drops the first "疑似" (suspected) from the description and turns
// the first "人工鉴定" (manual identification) into "清理" (clean up).
// Returns true when the type changed.
bool ApplyListVerdict(ScanResult& r, char listed, ListSource src, ScanRpt& rpt);

// Step 5: counts the type in BlackCount, WhiteCount or SuspCount.
void CountVerdict(RTYPE t, ScanRpt& rpt);

// Replaces the first occurrence of `what` in `s` by `with`.
void ReplaceFirst(std::string& s, std::string_view what, std::string_view with);

}  // namespace qz
