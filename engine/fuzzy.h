// Fuzzy hashing (context-triggered piecewise hashes) and the fuzzy-hash rule
// table of known webshells.
//
// A hash text is "blocksize:part1:part2". Two hashes are compared with
// FuzzyScore (0 to 100); a file whose hash scores at or above the scanner's
// threshold against a rule is a copy of that rule's webshell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/io.h"

namespace qz {

// Inputs below this size have no hash.
inline constexpr size_t kFuzzyMinInput = 4096;
// Only this many leading bytes of a file are hashed.
inline constexpr int64_t kFuzzyMaxInput = 2097152;

// One rule of the fuzzy-hash table.
struct SsdeepRecord {
  std::string Language;    // "php", "asp", …; becomes Lang of a match
  std::string Catagory;    // "php webshell"; description of a match that has none
  std::string CatagoryCN;  // same text as Catagory when loaded from the table
  std::string Hash;        // the rule's hash text
  int64_t SsdeepId = 0;    // names a match "rule_ssdeep_<id>"
};

// The hash of `data`, or "" when it is shorter than 4096 bytes or no block
// size of 3 or more yields a long enough first part.
std::string FuzzyHash(std::string_view data);

// Similarity of a rule's hash `a` and a file's hash `b`, 0 to 100; -1 when
// either text is not "blocksize:part1:part2" with a decimal block size.
// With `atLeast`, a score below it may come back as any other value below it:
// pairs of parts that cannot reach it are not measured (the thresholded match
// of the scanner needs no more, and most rule/file pairs end there).
int FuzzyScore(std::string_view a, std::string_view b, int atLeast = 0);

// Edit-distance score of two hash parts: insertion and deletion cost 1,
// substitution 2; 100 for identical non-empty texts.
int FuzzyPartScore(std::string_view x, std::string_view y, int atLeast = 0);

// The rule table prepared for matching many files: each rule's hash is split
// once and the characters of its parts are counted, so that a file's hash is
// measured only against rules of a block size it can be compared with, and
// only where the counts leave the threshold within reach (characters one
// part has more often than the other cost an insertion or deletion each).
class FuzzyIndex {
 public:
  explicit FuzzyIndex(const std::vector<SsdeepRecord>& rules);
  // Positions, in table order, of the rules whose FuzzyScore against `hash`
  // is at least `threshold`, which must be above 0.
  std::vector<size_t> Matches(std::string_view hash, int threshold) const;
  size_t size() const { return entries_.size(); }

  // A hash part and how often each base64 character occurs in it.
  struct Part {
    explicit Part(std::string_view t);
    std::string text;
    bool counted = false;  // false: a character outside base64, or too long to count in bytes
    uint8_t counts[64] = {};
  };

 private:
  struct Entry {
    bool valid = false;  // the rule's hash is "blocksize:part1:part2"
    int64_t bs = 0;
    Part p1{""}, p2{""};
  };
  std::vector<Entry> entries_;
};

// Reads comma-separated records (RFC 4180: quoted fields with doubled quotes,
// LF or CR LF line ends, empty lines skipped, spaces kept, every record as
// wide as the first).
Result<std::vector<std::vector<std::string>>> ReadCsv(std::string_view text);

// Reads the rule table (id, hash, language, category per line). Records with
// fewer than four fields are skipped; extra fields are ignored.
Result<std::vector<SsdeepRecord>> ParseSsdeepRules(Reader& r);

// A decimal number read the way a formatted scan reads it: leading blanks and
// a sign, then digits up to the first other character ("12x" is 12, "" is 0).
int64_t ScanDecimal(std::string_view s);

}  // namespace qz
