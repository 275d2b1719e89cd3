// qz-test-libs: qz_engine qz_fuzzy_oracle
#include <fuzzy.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/fuzzy.h"
#include "engine/yara_scanner.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::RandomData;
using testing::TempDir;
using testing::WriteFile;

std::string oracle(const std::string& data) {
  char out[FUZZY_MAX_RESULT];
  if (fuzzy_hash_buf(reinterpret_cast<const unsigned char*>(data.data()), static_cast<uint32_t>(data.size()), out) != 0)
    return "";
  return out;
}

// Ours equals the reference hash whenever ours forms one; when ours forms none
// (input of 4096 bytes or more), the reference had to fall back to block size 3.
void expectLikeOracle(const std::string& data, const std::string& what) {
  std::string ours = FuzzyHash(data);
  std::string ref = oracle(data);
  if (!ours.empty()) {
    EXPECT_EQ(ours, ref) << what;
  } else if (data.size() >= kFuzzyMinInput) {
    EXPECT_EQ(ref.rfind("3:", 0), 0u) << what << " ref=" << ref;
  }
}

TEST(FuzzyHash, EqualsReferenceOnRandomInputs) {
  const size_t sizes[] = {4096, 4097, 6144, 6145, 12288, 20000, 65536, 100000, 393216, 786433, 2097152};
  int formed = 0;
  uint32_t seed = 1;
  for (size_t n : sizes) {
    for (int alphabet : {256, 64, 4, 2}) {
      std::string d = RandomData(n, seed++, alphabet);
      expectLikeOracle(d, "size " + std::to_string(n) + " alphabet " + std::to_string(alphabet));
      formed += !FuzzyHash(d).empty();
      // Ending in zeros leaves the rolling hash at 0, which changes how the parts close.
      d.replace(d.size() - 16, 16, 16, '\0');
      expectLikeOracle(d, "zero tail, size " + std::to_string(n) + " alphabet " + std::to_string(alphabet));
    }
  }
  EXPECT_GT(formed, 30);  // the comparison above really ran on formed hashes
}

TEST(FuzzyHash, EqualsReferenceOnRealFiles) {
  int checked = 0;
  for (const char* dir : {"/usr/bin", "/usr/include/yara", "/etc"}) {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (checked >= 60) break;
      if (!e.is_regular_file(ec) || e.file_size(ec) < kFuzzyMinInput || e.file_size(ec) > 4 * 1024 * 1024) continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      if (ss.str().size() < kFuzzyMinInput) continue;
      expectLikeOracle(ss.str(), e.path().string());
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(FuzzyHash, SizeAndDegenerateInputs) {
  EXPECT_EQ(FuzzyHash(RandomData(4095, 7)), "");
  EXPECT_NE(FuzzyHash(RandomData(4096, 7)), "");
  // No piece boundary anywhere: the reference settles for block size 3, we give none.
  std::string zeros(8192, '\0');
  EXPECT_EQ(oracle(zeros).rfind("3:", 0), 0u);
  EXPECT_EQ(FuzzyHash(zeros), "");
  // A hash has the documented shape.
  std::string h = FuzzyHash(RandomData(50000, 9));
  size_t c1 = h.find(':'), c2 = h.find(':', c1 + 1);
  ASSERT_NE(c2, std::string::npos);
  EXPECT_LE(c2 - c1 - 1, 64u);
  EXPECT_LE(h.size() - c2 - 1, 32u);
}

TEST(FuzzyScore, Table) {
  // 32 distinct characters; the edit distance is then lx + ly - 2 * common.
  const std::string x = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  std::string y = x.substr(0, 31);       // one deletion
  y[3] = '0', y[10] = '1', y[20] = '2';  // and three substitutions: distance 7 of 63 → 90
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {"96:" + x + ":abc", "96:" + x + ":xyz", 100},  // equal block size, equal part1
      {"96:" + x + ":abc", "96:" + y + ":xyz", 90},   // part1 decides
      {"96:zzzz:" + x, "96:yyyy:" + y, 90},           // part2 decides
      {"192:" + x + ":q", "96:zz:" + y, 90},          // a twice b: a.part1 vs b.part2
      {"96:q:" + x, "192:" + y + ":zz", 90},          // b twice a: a.part2 vs b.part1
      {"96:" + x + ":q", "384:" + x + ":q", 0},       // block sizes 4x apart
      {"96:ABCD:EFGH", "96:wxyz:stuv", 0},            // nothing in common
      {"96:ABCD:", "96:wxyz:", 0},                    // empty second parts count for nothing
      {"96:ABCD", "96:ABCD:x", -1},                   // two pieces
      {"96:A:B:C", "96:A:B", -1},                     // four pieces
      {"x96:A:B", "96:A:B", -1},                      // block size not decimal
      {"3::", "3::", 100},                            // identical (empty) part1
  };
  for (const auto& c : cases) EXPECT_EQ(FuzzyScore(c.a, c.b), c.want) << c.a << " vs " << c.b;
  EXPECT_EQ(FuzzyPartScore("", ""), 0);
  EXPECT_EQ(FuzzyPartScore("abc", "abc"), 100);
}

TEST(FuzzyScore, ThresholdedScoreDecidesAlike) {
  // Related and unrelated parts over a small alphabet, so that every outcome occurs.
  int matched = 0;
  for (uint32_t i = 0; i < 3000; ++i) {
    std::string x = RandomData(20 + i % 44, i, 6), y = x;
    for (uint32_t k = 0; k < i % 12; ++k) y[(k * 13 + i) % y.size()] = static_cast<char>('a' + k);
    if (i % 3 == 0) y = RandomData(20 + i % 30, i + 7777, 6);
    const std::string a = "96:" + x + ":", b = "96:" + y + ":";
    for (int t : {1, 50, 80, 90, 97}) {
      EXPECT_EQ(FuzzyScore(a, b, t) >= t, FuzzyScore(a, b) >= t) << a << " " << b << " " << t;
      matched += FuzzyScore(a, b) >= t;
    }
  }
  EXPECT_GT(matched, 1000);
}

// The prepared table finds exactly the rules that the plain comparison finds,
// for every kind of pair: block sizes equal, twice or four times apart, equal
// or near or unrelated parts, empty parts, characters outside base64, overlong
// parts and rule hashes that do not parse.
TEST(FuzzyIndex, MatchesLikeScore) {
  auto text = [](size_t n, uint32_t seed, int letters) {
    std::string s = RandomData(n, seed, 256);
    for (char& c : s)
      c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[static_cast<uint8_t>(c) % letters];
    return s;
  };
  auto near = [](std::string s, uint32_t edits) {
    for (uint32_t k = 0; k < edits && !s.empty(); ++k) s[(k * 13 + 5) % s.size()] = static_cast<char>('a' + k);
    if (edits % 2 && !s.empty()) s.pop_back();
    return s;
  };
  std::vector<std::string> files;
  std::vector<SsdeepRecord> rules;
  for (uint32_t i = 0; i < 60; ++i) {
    const std::string p1 = text(20 + i % 44, i, 4 + i % 60), p2 = text(10 + i % 22, i + 999, 4 + i % 60);
    const int64_t bs = 48 << (i % 3);
    files.push_back(std::to_string(bs) + ":" + p1 + ":" + p2);
    const std::string q1 = near(p1, i % 9), q2 = near(p2, i % 5);
    for (const std::string& h : {std::to_string(bs) + ":" + q1 + ":" + q2, std::to_string(bs) + ":" + p1 + ":x",
                                 std::to_string(bs * 2) + ":" + q2 + ":z", std::to_string(bs / 2) + ":y:" + q1,
                                 std::to_string(bs * 4) + ":" + p1 + ":" + p2})
      rules.push_back(SsdeepRecord{"php", "c", "c", h, static_cast<int64_t>(rules.size())});
  }
  const std::string longPart(300, 'A');
  for (const char* h : {"96:ABCD", "x96:A:B", "96:A:B:C", "96::", "3::", "96:AB!D:EFGH"})
    rules.push_back(SsdeepRecord{"php", "c", "c", h, static_cast<int64_t>(rules.size())});
  rules.push_back(SsdeepRecord{"php", "c", "c", "96:" + longPart + ":B", static_cast<int64_t>(rules.size())});
  for (const std::string& f : {std::string("96::"), std::string("3::"), std::string("96:AB!D:EFGH"),
                               "96:" + longPart.substr(1) + ":B", std::string("96:A:B:C")})
    files.push_back(f);

  const FuzzyIndex index(rules);
  int found = 0;
  for (const std::string& f : files) {
    for (int t : {1, 50, 80, 90, 100, 101}) {
      std::vector<size_t> want;
      for (size_t i = 0; i < rules.size(); ++i) {
        const int score = FuzzyScore(rules[i].Hash, f);
        if (score >= 0 && score >= t) want.push_back(i);
      }
      EXPECT_EQ(index.Matches(f, t), want) << f << " threshold " << t;
      found += static_cast<int>(want.size());
    }
  }
  EXPECT_GT(found, 200);  // the comparison above really met matching pairs
}

TEST(SsdeepRules, ReadsTable) {
  struct Case {
    std::string text;
    bool ok;
    size_t rules;
  } cases[] = {
      {"1,3:abc:de,php,php webshell\n2,6:x:y,asp,asp webshell\n", true, 2},
      {"1,3:abc:de,php,php webshell\r\n\r\n\n2,6:x:y,asp,asp webshell", true, 2},  // CR LF, blank lines
      {"1,3:a:b,php\n", true, 0},                                                  // three fields: skipped
      {"1,3:a:b,php,c\n2,3:a:b,php,c,extra\n", false, 0},                          // wider second record
      {"1,\"3:a:b\",\"p\"\"hp\",\"x, y\"\n", true, 1},                             // quoted fields
      {"1,3:a\"b,php,c\n", false, 0},                                              // bare quote
      {"1,\"3:a:b\"x,php,c\n", false, 0},                                          // text after closing quote
      {"1,\"3:a:b,php,c\n", false, 0},                                             // unterminated quote
      {"", true, 0},
  };
  for (const auto& c : cases) {
    StringReader r(c.text);
    auto got = ParseSsdeepRules(r);
    EXPECT_EQ(got.ok(), c.ok) << c.text;
    if (got.ok()) {
      EXPECT_EQ(got.value.size(), c.rules) << c.text;
    }
  }
  StringReader r("1,\"3:a:b\",\"p\"\"hp\",\"x, y\"\n");
  auto got = ParseSsdeepRules(r);
  ASSERT_EQ(got.value.size(), 1u);
  EXPECT_EQ(got.value[0].Hash, "3:a:b");
  EXPECT_EQ(got.value[0].Language, "p\"hp");
  EXPECT_EQ(got.value[0].Catagory, "x, y");
  EXPECT_EQ(got.value[0].CatagoryCN, "x, y");
}

TEST(SsdeepRules, IdReadLikeAFormattedScan) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {{"12", 12}, {"12x", 12}, {"  7", 7}, {"-3", -3}, {"+4", 4}, {"x", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(ScanDecimal(c.text), c.want) << c.text;
}

TEST(SsdeepRules, BadTableLeavesRulesAsTheyWere) {
  auto y = testing::ScannerFor("rule never { condition: false }");
  StringReader good("5,3:a:b,php,php webshell\n");
  ASSERT_TRUE(y->LoadSsdeepRules(good).ok());
  StringReader bad("1,3:a:b,php,c\n2,3:a:b\n");
  EXPECT_FALSE(y->LoadSsdeepRules(bad).ok());
  ASSERT_EQ(y->ssdeepHashs.size(), 1u);
  EXPECT_EQ(y->ssdeepHashs[0].SsdeepId, 5);
}

// The fuzzy-hash step of ScanFile.
class FuzzyStep : public ::testing::Test {
 protected:
  void SetUp() override {
    y = testing::ScannerFor(
        "rule susp { meta: description = \"\xE7\x96\x91\xE4\xBC\xBC php webshell\" handle = 0 "
        "strings: $a = \"SUSPECT\" condition: $a }");
  }
  void loadRules(const std::string& table) {
    StringReader r(table);
    ASSERT_TRUE(y->LoadSsdeepRules(r).ok());
  }
  std::unique_ptr<YaraScanner> y;
  TempDir dir;
};

TEST_F(FuzzyStep, EqualHashMakesBlack) {
  std::string data = RandomData(30000, 3, 90);
  std::string h = FuzzyHash(data);
  ASSERT_FALSE(h.empty());
  WriteFile(dir / "a.php", data);
  loadRules("1,96:zzzz:yyyy,asp,asp webshell\n7," + h + ",php,php webshell\n");
  auto r = y->ScanFile(dir / "a.php");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.Ssdeep, h);
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.CloudType, RTYPE_BLACK);
  EXPECT_EQ(r.value.Judge, JTYPE_LOCALSSDEEP);
  EXPECT_EQ(r.value.Rule, "rule_ssdeep_7");
  EXPECT_EQ(r.value.Lang, "php");
  EXPECT_EQ(r.value.Description, "php webshell");
  ASSERT_EQ(r.value.Matched.size(), 1u);
  EXPECT_EQ(r.value.Matched[0].Name, "rule_ssdeep_7");
  EXPECT_EQ(r.value.Matched[0].Offset, 0u);
  EXPECT_EQ(r.value.Matched[0].Data, h);
}

TEST_F(FuzzyStep, LaterRuleNamesTheMatchFirstCategoryStays) {
  std::string data = RandomData(30000, 4, 90);
  std::string h = FuzzyHash(data);
  WriteFile(dir / "a.txt", data);
  loadRules("1," + h + ",jsp,first category\n2," + h + ",php,second category\n");
  auto r = y->ScanFile(dir / "a.txt");
  EXPECT_EQ(r.value.Rule, "rule_ssdeep_2");
  EXPECT_EQ(r.value.Lang, "php");
  EXPECT_EQ(r.value.Description, "first category");
}

TEST_F(FuzzyStep, SuspiciousYaraDescriptionIsCleaned) {
  std::string data = "SUSPECT " + RandomData(30000, 5, 90);
  WriteFile(dir / "a.php", data);
  loadRules("3," + FuzzyHash(data) + ",php,php webshell\n");
  auto r = y->ScanFile(dir / "a.php");
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.Rule, "rule_ssdeep_3");
  EXPECT_EQ(r.value.Description, " php webshell");
}

TEST_F(FuzzyStep, ThresholdIsInclusive) {
  // A rule whose part1 scores exactly 90 against the file's part1.
  std::string data = RandomData(30000, 6, 90);
  std::string h = FuzzyHash(data);
  size_t c1 = h.find(':'), c2 = h.find(':', c1 + 1);
  std::string part1 = h.substr(c1 + 1, c2 - c1 - 1);
  std::string near;
  for (int k = 1; k < 100 && FuzzyScore(near = h.substr(0, c1 + 1) + part1.substr(0, part1.size() - 1) + ":", h) != 90;
       ++k) {
    part1[(k * 7) % (part1.size() - 1)] = '!';  // not in the hash alphabet: a certain substitution
  }
  ASSERT_EQ(FuzzyScore(near, h), 90) << near << " vs " << h;
  WriteFile(dir / "a.txt", data);
  loadRules("9," + near + ",php,php webshell\n");
  y->ssdeepMinThresHold = 90;
  EXPECT_EQ(y->ScanFile(dir / "a.txt").value.Rule, "rule_ssdeep_9");
  y->ssdeepMinThresHold = 91;
  EXPECT_EQ(y->ScanFile(dir / "a.txt").value.Rule, "");
}

TEST_F(FuzzyStep, SizeLimits) {
  WriteFile(dir / "small", RandomData(4095, 8, 90));
  WriteFile(dir / "exact", RandomData(4096, 8, 90));
  EXPECT_EQ(y->ScanFile(dir / "small").value.Ssdeep, "");
  EXPECT_EQ(y->ScanFile(dir / "exact").value.Ssdeep, FuzzyHash(RandomData(4096, 8, 90)));
  // Only the first 2 MiB of a large file are hashed.
  std::string big = RandomData(5 * 1024 * 1024, 10, 90);
  WriteFile(dir / "big", big);
  auto r = y->ScanFile(dir / "big");
  EXPECT_EQ(r.value.Size, static_cast<int64_t>(big.size()));
  EXPECT_EQ(r.value.Ssdeep, FuzzyHash(std::string_view(big).substr(0, 2097152)));
  EXPECT_NE(r.value.Ssdeep, FuzzyHash(big));
}

TEST(FuzzyStreams, StreamAndFileHashes) {
  std::string data = RandomData(10000, 11, 90);
  StringReader r(data);
  EXPECT_EQ(YaraScanner::GetStreamSsdeep(r, 10000), FuzzyHash(data));
  // A short stream: the missing bytes count as zeros.
  StringReader shortR(data.substr(0, 5000));
  std::string padded = data.substr(0, 5000) + std::string(5000, '\0');
  EXPECT_EQ(YaraScanner::GetStreamSsdeep(shortR, 10000), FuzzyHash(padded));
  EXPECT_EQ(YaraScanner::GetMemSsdeep(data.substr(0, 100)), "");
  TempDir dir;
  WriteFile(dir / "f", data);
  EXPECT_EQ(YaraScanner::GetFileSsdeep(dir / "f"), FuzzyHash(data));
  EXPECT_EQ(YaraScanner::GetFileSsdeep(dir / "missing"), "");
}

}  // namespace
}  // namespace qz
