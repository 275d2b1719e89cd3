#include "engine/fuzzy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The hash of a piece: FNV-style over its bytes. Only the low six bits of a
// piece hash ever reach the output (one base64 character), and those depend
// only on the low six bits of the previous hash, of the byte and of the
// multiplier: the FNV prime 0x01000193 can be replaced by 19 (its value
// modulo 64), which shortens the multiply that every byte waits on.
constexpr uint32_t kPrimeLow = 19;
static_assert(kHashPrime % 64 == kPrimeLow);

uint32_t pieceHash(std::string_view bytes) {
  uint32_t h = kHashInit;
  for (unsigned char c : bytes) h = h * kPrimeLow ^ c;
  return h;
}

// The boundaries at one block size b, as the data streams by. They close the
// characters of part1 of the hash at b and of part2 of the hash at b / 2, so
// one chain serves both parts. A part holds at most 63 (part1) or 31 (part2)
// characters while reading; once full, its last piece runs on to the end of
// the data, and the part ends with that piece's character (or, when the
// rolling hash ends at zero, with the character the latest boundary would
// have closed). That last piece is rare and short, so it is hashed again at
// the end from the recorded positions instead of being followed per byte.
struct Chain {
  Chain() = default;
  explicit Chain(uint64_t b) : b(b) {}
  void Boundary(size_t at) {
    if (count < sizeof text) text[count] = kB64[h % 64];
    ++count;
    if (count == kPart2Max - 1) fullAt[0] = at;
    if (count == kPart1Max - 1) fullAt[1] = at;
    lastAt = at;
    h = kHashInit;
  }
  // The part as it ends; `cap` is 63 for part1 and 31 for part2.
  std::string Part(std::string_view data, size_t cap, bool rollNonZero) const {
    std::string s(text, std::min(count, cap));
    if (count < cap) {
      if (rollNonZero) s += kB64[h % 64];
      return s;
    }
    const size_t from = fullAt[cap == kPart1Max - 1] + 1;
    if (rollNonZero) {
      s += kB64[pieceHash(data.substr(from)) % 64];
    } else if (count > cap) {
      s += kB64[pieceHash(data.substr(from, lastAt + 1 - from)) % 64];
    }
    return s;
  }
  uint64_t b = 0;
  uint32_t h = kHashInit;  // the piece since the latest boundary
  size_t count = 0;        // boundaries seen
  size_t fullAt[2] = {};   // where the 31st and the 63rd boundary were
  size_t lastAt = 0;       // where the latest boundary was
  char text[kPart1Max - 1];
};

// Block sizes decided in one pass over the data: the estimate from the size
// and the one below it, which a retry needs when the estimate yields too
// short a part1 (about half of all files). Each block size adds a chain to
// the per-byte work; measured on application trees, a third one slows every
// pass more than the passes it saves.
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

namespace {

// One pass over the data for N chains, whose block sizes halve from the
// first; returns the rolling hash at the end. The rolling window is read back
// from the data, and the piece hashes stay in registers: only a boundary
// (rare) touches the chains.
template <size_t N>
uint32_t hashPass(std::string_view data, Chain* chains) {
  uint32_t h[N];
  for (uint32_t& x : h) x = kHashInit;
  // Block sizes are 3 times a power of two, so a boundary at the smallest one
  // needs the low bits of rh + 1 clear; testing them first spares a division
  // on most bytes. A boundary at a larger block size is one at every smaller
  // size too.
  const uint64_t smallest = chains[N - 1].b;
  const uint64_t lowMask = (smallest & -smallest) - 1;
  uint32_t r1 = 0, r2 = 0, r3 = 0;  // the rolling hash: sum, weighted sum, shifted xor of the window
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  constexpr auto seq = std::make_index_sequence<N>{};
  const size_t n = data.size();
  for (size_t at = 0; at < n; ++at) {
    const uint32_t c = p[at];
    const uint32_t leaving = at >= kWindow ? p[at - kWindow] : 0;
    r2 -= r1;
    r2 += kWindow * c;
    r1 += c;
    r1 -= leaving;
    r3 = (r3 << 5) ^ c;
    // Spelt out per chain (no loop over h), so that the hashes stay in registers.
    [&]<size_t... I>(std::index_sequence<I...>) { ((h[I] = h[I] * kPrimeLow ^ c), ...); }
    (seq);
    const uint32_t rh = r1 + r2 + r3;
    if (((static_cast<uint64_t>(rh) + 1) & lowMask) == 0) {
      // From the smallest block size up, while the boundary holds.
      auto boundary = [&]<size_t J>(std::integral_constant<size_t, J>) {
        constexpr size_t i = N - 1 - J;
        if (rh % chains[i].b != chains[i].b - 1) return false;
        chains[i].h = h[i];
        chains[i].Boundary(at);
        h[i] = kHashInit;
        return true;
      };
      [&]<size_t... J>(std::index_sequence<J...>) { (boundary(std::integral_constant<size_t, J>{}) && ...); }
      (seq);
    }
  }
  for (size_t i = 0; i < N; ++i) chains[i].h = h[i];
  return r1 + r2 + r3;
}

}  // namespace

std::string FuzzyHash(std::string_view data) {
  if (data.size() < kFuzzyMinInput) return "";
  uint64_t bs = kMinBlock;
  while (bs * 64 < data.size()) bs *= 2;
  // The first block size, from the estimate down, whose part1 closes at least
  // half its characters gives the hash.
  while (bs >= kMinBlock) {
    // chains[0] is at twice the largest block size of this pass (its part2),
    // then one chain per block size, halving.
    Chain chains[kLevelsPerPass + 1];
    size_t n = 0;
    chains[n++] = Chain(bs * 2);
    for (uint64_t b = bs; b >= kMinBlock && n < kLevelsPerPass + 1; b /= 2) chains[n++] = Chain(b);
    static constexpr uint32_t (*kPass[])(std::string_view, Chain*) = {nullptr, nullptr, hashPass<2>, hashPass<3>};
    static_assert(kLevelsPerPass + 1 < std::size(kPass));
    const bool nonZero = kPass[n](data, chains) != 0;
    for (size_t i = 1; i < n; ++i) {
      if (chains[i].count >= kPart1Max / 2) {
        return std::to_string(chains[i].b) + ":" + chains[i].Part(data, kPart1Max - 1, nonZero) + ":" +
               chains[i - 1].Part(data, kPart2Max - 1, nonZero);
      }
    }
    bs = chains[n - 1].b / 2;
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

namespace {

// Position of a character in the base64 alphabet, -1 for any other.
constexpr auto kB64Index = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kB64[i])] = static_cast<int8_t>(i);
  return t;
}();

// distanceLowerBound of two counted parts: the sum of absolute differences
// of their counts, 16 at a time where the processor has SSE2.
int64_t countedDistance(const FuzzyIndex::Part& x, const FuzzyIndex::Part& y) {
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.counts + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y.counts + i));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
  }
  return _mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
#else
  int64_t d = 0;
  for (int i = 0; i < 64; ++i) d += x.counts[i] > y.counts[i] ? x.counts[i] - y.counts[i] : y.counts[i] - x.counts[i];
  return d;
#endif
}

// FuzzyPartScore(x, y, atLeast) >= atLeast, with atLeast above 0.
bool partReaches(const FuzzyIndex::Part& x, const FuzzyIndex::Part& y, int atLeast) {
  if (x.counted && y.counted) {
    if (x.text.empty() && y.text.empty()) return false;  // scores 0
    const auto total = static_cast<int64_t>(x.text.size() + y.text.size());
    if (scoreOfDistance(countedDistance(x, y), total) < atLeast) return false;
  }
  return FuzzyPartScore(x.text, y.text, atLeast) >= atLeast;
}

}  // namespace

FuzzyIndex::Part::Part(std::string_view t) : text(t) {
  if (t.size() > UINT8_MAX) return;
  for (unsigned char c : t) {
    const int i = kB64Index[c];
    if (i < 0) return;
    ++counts[i];
  }
  counted = true;
}

FuzzyIndex::FuzzyIndex(const std::vector<SsdeepRecord>& rules) {
  entries_.reserve(rules.size());
  for (const SsdeepRecord& r : rules) {
    Entry e;
    std::string_view p1, p2;
    e.valid = splitHash(r.Hash, e.bs, p1, p2);
    if (e.valid) {
      e.p1 = Part(p1);
      e.p2 = Part(p2);
    }
    entries_.push_back(std::move(e));
  }
}

// The cases of FuzzyScore, with the rule as `a` and the file as `b`.
std::vector<size_t> FuzzyIndex::Matches(std::string_view hash, int threshold) const {
  std::vector<size_t> out;
  int64_t fbs = 0;
  std::string_view f1, f2;
  if (!splitHash(hash, fbs, f1, f2)) return out;
  const Part b1(f1), b2(f2);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!e.valid) continue;
    bool reaches = false;
    if (e.bs == fbs) {
      reaches = e.p1.text == b1.text ? threshold <= 100
                                     : partReaches(e.p1, b1, threshold) || partReaches(e.p2, b2, threshold);
    } else if (e.bs / 2 == fbs && e.bs % 2 == 0) {
      reaches = partReaches(e.p1, b2, threshold);
    } else if (fbs / 2 == e.bs && fbs % 2 == 0) {
      reaches = partReaches(e.p2, b1, threshold);
    }
    if (reaches) out.push_back(i);
  }
  return out;
}

// Step 2 of engine/decide.h.
void ApplyFuzzyHash(std::string_view prefix, const std::vector<SsdeepRecord>& rules, int threshold, ScanResult& res,
                    const FuzzyIndex* index) {
  std::string hash = FuzzyHash(prefix);
  if (hash.empty()) return;
  res.Ssdeep = hash;
  auto apply = [&](const SsdeepRecord& rule) {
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
  };
  if (index && threshold > 0 && index->size() == rules.size()) {
    for (size_t i : index->Matches(hash, threshold)) apply(rules[i]);
    return;
  }
  for (const SsdeepRecord& rule : rules) {
    int score = FuzzyScore(rule.Hash, hash, threshold);
    if (score < 0 || score < threshold) continue;
    apply(rule);
  }
}

}  // namespace qz
