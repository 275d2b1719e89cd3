#include "engine/fuzzy.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "engine/decide.h"

namespace qz {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kHashPrime = 0x01000193;
constexpr uint32_t kHashInit = 0x28021967;
constexpr uint32_t kMinBlock = 3;
constexpr size_t kPart1Max = 64;  // characters of part1, the closing one included
constexpr size_t kPart2Max = 32;  // characters of part2, the closing one included
constexpr uint32_t kWindow = 7;

// The rolling hash over the last seven bytes that decides where a piece ends.
struct Roll {
  uint32_t h1 = 0, h2 = 0, h3 = 0, at = 0;  // `at`: the window slot of the oldest byte
  uint8_t win[kWindow] = {};
  void Add(uint8_t c) {
    h2 -= h1;
    h2 += kWindow * c;
    h1 += c;
    h1 -= win[at];
    win[at] = c;
    if (++at == kWindow) at = 0;
    h3 = (h3 << 5) ^ c;
  }
  uint32_t Sum() const { return h1 + h2 + h3; }
};

// One part of a hash: characters closed so far, the running piece hash, and
// (once the part is full) the character the latest boundary would have closed.
struct Part {
  explicit Part(size_t max) : max(max) { text.reserve(max); }
  void Boundary() {
    if (text.size() < max - 1) {
      text += kB64[h % 64];
      h = kHashInit;
    } else {
      tail = kB64[h % 64];
    }
  }
  // Ends the part: the running piece when the window is not all zero, else the
  // last boundary character of a full part.
  void Finish(bool rollNonZero) {
    if (rollNonZero) {
      text += kB64[h % 64];
    } else if (tail) {
      text += tail;
    }
  }
  size_t max;
  std::string text;
  uint32_t h = kHashInit;
  char tail = 0;
};

// The hash of one block size while the data streams by: part1 at the block
// size, part2 at twice it.
struct Level {
  explicit Level(uint32_t bs) : bs(bs), bs2(bs * 2), lowMask((bs & -bs) - 1), p1(kPart1Max), p2(kPart2Max) {}
  void Add(unsigned char c, uint32_t rh) {
    p1.h = (p1.h * kHashPrime) ^ c;
    p2.h = (p2.h * kHashPrime) ^ c;
    // Block sizes are 3 times a power of two, so rh % bs == bs - 1 needs the
    // low bits of rh + 1 clear; testing them first spares a division on most
    // bytes.
    if (((static_cast<uint64_t>(rh) + 1) & lowMask) == 0 && rh % bs == bs - 1) {
      p1.Boundary();
      if (rh % bs2 == bs2 - 1) p2.Boundary();
    }
  }
  // Part1's length before its closing character.
  size_t Closed1() const { return p1.text.size(); }
  std::string Finish(bool rollNonZero) {
    p1.Finish(rollNonZero);
    p2.Finish(rollNonZero);
    return std::to_string(bs) + ":" + p1.text + ":" + p2.text;
  }
  uint32_t bs, bs2;
  uint64_t lowMask;
  Part p1, p2;
};

// Block sizes hashed in one pass over the data: the estimate from the size
// and the one below it, which a retry needs when the estimate yields too short
// a part1 (about half of all files). Two per pass cost least: a third would
// slow every pass more than the rare third try costs.
constexpr size_t kLevelsPerPass = 2;

// Parses "blocksize:part1:part2"; false when the text has not exactly three
// pieces or the first is not a decimal integer.
bool splitHash(std::string_view h, int64_t& bs, std::string_view& p1, std::string_view& p2) {
  size_t c1 = h.find(':');
  if (c1 == std::string_view::npos) return false;
  size_t c2 = h.find(':', c1 + 1);
  if (c2 == std::string_view::npos || h.find(':', c2 + 1) != std::string_view::npos) return false;
  std::string_view num = h.substr(0, c1);
  size_t i = 0;
  bool neg = false;
  if (i < num.size() && (num[i] == '+' || num[i] == '-')) neg = num[i++] == '-';
  if (i == num.size()) return false;
  int64_t v = 0;
  for (; i < num.size(); ++i) {
    if (num[i] < '0' || num[i] > '9') return false;
    if (v > (INT64_MAX - (num[i] - '0')) / 10) return false;
    v = v * 10 + (num[i] - '0');
  }
  bs = neg ? -v : v;
  p1 = h.substr(c1 + 1, c2 - c1 - 1);
  p2 = h.substr(c2 + 1);
  return true;
}

// Edit distance with insertion and deletion 1 and substitution 2.
size_t editDistance(std::string_view x, std::string_view y) {
  std::vector<size_t> prev(y.size() + 1), cur(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      size_t sub = prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 2);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::swap(prev, cur);
  }
  return prev[y.size()];
}

}  // namespace

std::string FuzzyHash(std::string_view data) {
  if (data.size() < kFuzzyMinInput) return "";
  uint64_t bs = kMinBlock;
  while (bs * 64 < data.size()) bs *= 2;
  // The first block size, from the estimate down, whose part1 closes at least
  // half its characters gives the hash.
  while (bs >= kMinBlock) {
    std::vector<Level> levels;
    for (uint64_t b = bs; b >= kMinBlock && levels.size() < kLevelsPerPass; b /= 2)
      levels.emplace_back(static_cast<uint32_t>(b));
    Roll roll;
    for (unsigned char c : data) {
      roll.Add(c);
      const uint32_t rh = roll.Sum();
      for (Level& l : levels) l.Add(c, rh);
    }
    const bool nonZero = roll.Sum() != 0;
    for (Level& l : levels)
      if (l.Closed1() >= kPart1Max / 2) return l.Finish(nonZero);
    bs = levels.back().bs / 2;
  }
  return "";
}

namespace {

int scoreOfDistance(int64_t d, int64_t total) { return static_cast<int>(100 - (d * 64 / total) * 100 / 64); }

// A lower bound of the edit distance: characters that one text has more often
// than the other must be inserted or deleted.
int64_t distanceLowerBound(std::string_view x, std::string_view y) {
  int hist[256] = {};
  for (unsigned char c : x) ++hist[c];
  for (unsigned char c : y) --hist[c];
  int64_t d = 0;
  for (std::string_view t : {x, y}) {
    for (unsigned char c : t) {
      d += hist[c] < 0 ? -hist[c] : hist[c];
      hist[c] = 0;
    }
  }
  return d;
}

}  // namespace

int FuzzyPartScore(std::string_view x, std::string_view y, int atLeast) {
  // Two empty parts carry nothing to compare (and would divide by zero).
  if (x.empty() && y.empty()) return 0;
  const int64_t total = static_cast<int64_t>(x.size() + y.size());
  // The score falls as the distance grows, so the bound's score is an upper bound.
  if (atLeast > 0) {
    int best = scoreOfDistance(distanceLowerBound(x, y), total);
    if (best < atLeast) return best;
  }
  return scoreOfDistance(static_cast<int64_t>(editDistance(x, y)), total);
}

int FuzzyScore(std::string_view a, std::string_view b, int atLeast) {
  int64_t abs = 0, bbs = 0;
  std::string_view a1, a2, b1, b2;
  if (!splitHash(a, abs, a1, a2) || !splitHash(b, bbs, b1, b2)) return -1;
  if (abs == bbs) {
    if (a1 == b1) return 100;
    return std::max(FuzzyPartScore(a1, b1, atLeast), FuzzyPartScore(a2, b2, atLeast));
  }
  // Compare the parts that belong to the same block size; no overflow for
  // block sizes near the integer limits.
  if (abs / 2 == bbs && abs % 2 == 0) return FuzzyPartScore(a1, b2, atLeast);
  if (bbs / 2 == abs && bbs % 2 == 0) return FuzzyPartScore(a2, b1, atLeast);
  return 0;
}

Result<std::vector<std::vector<std::string>>> ReadCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  size_t i = 0, line = 1;
  const size_t n = text.size();
  auto fail = [&](const std::string& what) {
    return Error::New("record on line " + std::to_string(line) + ": " + what);
  };
  while (i < n) {
    // Empty lines are skipped.
    if (text[i] == '\n') {
      ++i, ++line;
      continue;
    }
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') {
      i += 2, ++line;
      continue;
    }
    std::vector<std::string> rec;
    const size_t recLine = line;
    for (;;) {
      std::string field;
      if (i < n && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= n) return fail("extraneous or missing \" in quoted-field");
          char c = text[i];
          if (c == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            field += '\n';
            i += 2, ++line;
            continue;
          }
          if (c == '\n') ++line;
          field += c;
          ++i;
        }
        if (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') &&
            !(text[i] == '\r' && i + 1 == n)) {
          return fail("extraneous or missing \" in quoted-field");
        }
      } else {
        while (i < n && text[i] != ',' && text[i] != '\n') {
          if (text[i] == '\r' && (i + 1 == n || text[i + 1] == '\n')) break;
          if (text[i] == '"') return fail("bare \" in non-quoted-field");
          field += text[i++];
        }
      }
      rec.push_back(std::move(field));
      if (i < n && text[i] == ',') {
        ++i;
        continue;
      }
      // End of record: CR LF, LF, a trailing CR, or the end of the text.
      if (i < n && text[i] == '\r') ++i;
      if (i < n && text[i] == '\n') ++i, ++line;
      break;
    }
    if (!records.empty() && rec.size() != records.front().size()) {
      line = recLine;
      return fail("wrong number of fields");
    }
    records.push_back(std::move(rec));
  }
  return records;
}

int64_t ScanDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int d = s[i] - '0';
    if (v > (INT64_MAX - d) / 10) return neg ? INT64_MIN : INT64_MAX;  // saturates like strtoll
    v = v * 10 + d;
  }
  return neg ? -v : v;
}

Result<std::vector<SsdeepRecord>> ParseSsdeepRules(Reader& r) {
  std::string text;
  if (Error e = ReadAll(r, text)) return e;
  auto recs = ReadCsv(text);
  if (!recs.ok()) return recs.err;
  std::vector<SsdeepRecord> out;
  for (auto& f : recs.value) {
    if (f.size() < 4) continue;
    SsdeepRecord rec;
    rec.SsdeepId = ScanDecimal(f[0]);
    rec.Hash = f[1];
    rec.Language = f[2];
    rec.Catagory = f[3];
    rec.CatagoryCN = f[3];
    out.push_back(std::move(rec));
  }
  return out;
}

// Step 2 of engine/decide.h.
void ApplyFuzzyHash(std::string_view prefix, const std::vector<SsdeepRecord>& rules, int threshold, ScanResult& res) {
  std::string hash = FuzzyHash(prefix);
  if (hash.empty()) return;
  res.Ssdeep = hash;
  for (const SsdeepRecord& rule : rules) {
    int score = FuzzyScore(rule.Hash, hash, threshold);
    if (score < 0 || score < threshold) continue;
    res.Judge = JTYPE_LOCALSSDEEP;
    res.Type = RTYPE_BLACK;
    res.CloudType = RTYPE_BLACK;
    res.Rule = "rule_ssdeep_" + std::to_string(rule.SsdeepId);
    res.Matched.assign(1, YrMatch{res.Rule, 0, rule.Hash, 0});
    if (!res.Description.empty()) {
      ReplaceFirst(res.Description, "疑似", "");
    } else {
      res.Description = rule.Catagory;
    }
    res.Lang = rule.Language;
  }
}

}  // namespace qz
