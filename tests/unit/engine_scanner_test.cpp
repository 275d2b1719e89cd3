// qz-test-libs: qz_engine
#include <gtest/gtest.h>
#include <yara.h>

#include <mutex>

#include "common/crypto.h"
#include "common/log.h"
#include "engine/yara_scanner.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::CompileRules;
using testing::ScannerFor;
using testing::TempDir;
using testing::WriteFile;

// Collects standard-log lines while alive.
class LogCapture {
 public:
  LogCapture() {
    // The sink replaces the global log output for the lifetime of this object. The mutex guards
    // lines_ against logging from other threads.
    SetLogSink([this](const std::string& l) {
      std::lock_guard<std::mutex> lk(mu_);
      lines_ += l;
    });
  }
  // Restoring the default sink on destruction keeps later tests from writing into a dead object.
  ~LogCapture() { SetLogSink(nullptr); }
  std::string Text() {
    std::lock_guard<std::mutex> lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::string lines_;
};

// One rule set covers each form of the handle meta: integer 1, 0 and -1, missing, text, and with
// wrongly typed text metas. It also has a private rule, a two-string rule and a counting rule. The
// order of the rules matters, since among equal verdicts the first rule in the set wins.
const char* kRules = R"(
rule black_one {
  meta:
    description = "black by handle 1" author = "qz" date = "2024-01-02"
    parttern = "p1" lang = "php" tag = "t1" handle = 1 decode = 1
  strings: $a = "BLACKMARK"
  condition: $a
}
rule susp_zero { meta: description = "zero" handle = 0 strings: $a = "SUSPMARK" condition: $a }
rule none_neg { meta: description = "negative" handle = -1 strings: $a = "NEGMARK" condition: $a }
rule no_handle { meta: description = "no handle" strings: $a = "NOHANDLE" condition: $a }
rule handle_text { meta: handle = "1" decode = true strings: $a = "TEXTHANDLE" condition: $a }
rule typed_meta { meta: description = 7 author = true handle = 1 strings: $a = "TYPEDMETA" condition: $a }
private rule hidden { meta: handle = 1 strings: $a = "HIDDEN" condition: $a }
rule many {
  meta: handle = 0 description = "many"
  strings: $x = "XX" $y = "YY"
  condition: $x and $y
}
rule counted { meta: handle = 0 strings: $c = "CC" condition: #c == 3 }
)";

class YaraScan : public ::testing::Test {
 protected:
  // Each test gets a freshly compiled scanner and its own TempDir.
  void SetUp() override { y = ScannerFor(kRules); }
  ScanResult scan(const std::string& content) {
    // Every call rewrites the same f.txt, so FileName is always that path.
    WriteFile(dir / "f.txt", content);
    auto r = y->ScanFile(dir / "f.txt");
    EXPECT_TRUE(r.ok()) << r.err.Text();
    return r.value;
  }
  std::unique_ptr<YaraScanner> y;
  TempDir dir;
};

// Handle 1 gives black, -1 gives white, and 0, missing or non-integer gives suspicious. A missing
// or text handle is reported as 0.
TEST_F(YaraScan, HandleDecidesTheVerdict) {
  struct Case {
    const char* content;
    RTYPE type;
    const char* rule;
    int64_t handle;
  } cases[] = {
      {"xx BLACKMARK", RTYPE_BLACK, "black_one", 1},
      {"SUSPMARK", RTYPE_SUSP, "susp_zero", 0},
      {"NEGMARK", RTYPE_WHITE, "none_neg", -1},
      {"NOHANDLE", RTYPE_SUSP, "no_handle", 0},
      {"TEXTHANDLE", RTYPE_SUSP, "handle_text", 0},  // a text "handle" counts as missing
      {"HIDDEN", RTYPE_WHITE, "", 0},                // private rules are not reported
      {"nothing here", RTYPE_WHITE, "", 0},
  };
  for (const auto& c : cases) {
    ScanResult r = scan(c.content);
    EXPECT_EQ(r.Type, c.type) << c.content;
    EXPECT_EQ(r.Rule, c.rule) << c.content;
    EXPECT_EQ(r.Handle, c.handle) << c.content;
    EXPECT_EQ(r.Judge, JTYPE_YARA) << c.content;
  }
  // A rule with handle -1 still fills the description, though the verdict stays white.
  EXPECT_EQ(scan("NEGMARK").Description, "negative");  // metadata kept without a verdict
}

TEST_F(YaraScan, MetadataOfTheMatchedRule) {
  ScanResult r = scan("BLACKMARK");
  EXPECT_EQ(r.Description, "black by handle 1");
  EXPECT_EQ(r.Author, "qz");
  EXPECT_EQ(r.Date, "2024-01-02");
  EXPECT_EQ(r.Pattern, "p1");
  EXPECT_EQ(r.Lang, "php");
  EXPECT_EQ(r.Tag, "t1");
  EXPECT_EQ(r.Decode, 1);
  EXPECT_EQ(r.FileName, dir / "f.txt");
  EXPECT_EQ(r.MD5, Md5Hex("BLACKMARK"));
  // Size 9 is the length of "BLACKMARK".
  EXPECT_EQ(r.Size, 9);
  EXPECT_EQ(r.Ssdeep, "");  // under 4096 bytes
  ASSERT_EQ(r.Matched.size(), 1u);
  EXPECT_EQ(r.Matched[0].Name, "$a");
  EXPECT_EQ(r.Matched[0].Data, "BLACKMARK");
  // Text keys holding a number or a boolean are written as text; "decode" must be an integer.
  ScanResult t = scan("TYPEDMETA");
  EXPECT_EQ(t.Description, "7");
  EXPECT_EQ(t.Author, "true");
  // A decode meta of true is not an integer, so Decode stays 0.
  EXPECT_EQ(scan("TEXTHANDLE").Decode, 0);
}

TEST_F(YaraScan, FirstRuleOfTheSetWins) {
  // black_one comes first in the set even though SUSPMARK comes first in the file.
  ScanResult r = scan("SUSPMARK then BLACKMARK");
  EXPECT_EQ(r.Rule, "black_one");
  EXPECT_EQ(r.Type, RTYPE_BLACK);
  ASSERT_EQ(r.Matched.size(), 1u);
  // "SUSPMARK then " is 8 plus 6 bytes, putting BLACKMARK at offset 14.
  EXPECT_EQ(r.Matched[0].Offset, 14u);
}

// A black verdict outranks a suspicious one whatever their order in the set. Between suspicious
// rules the earlier one wins: susp_zero over many, and many over counted.
TEST_F(YaraScan, LaterBlackRuleBeatsEarlierSuspiciousOne) {
  struct Case {
    const char* content;
    const char* rule;
    RTYPE type;
  } cases[] = {
      {"SUSPMARK TYPEDMETA", "typed_meta", RTYPE_BLACK},  // black after a suspicious rule
      {"XX YY SUSPMARK", "susp_zero", RTYPE_SUSP},        // two suspicious: the first in the set
      {"CC CC CC XX YY", "many", RTYPE_SUSP},
  };
  for (const auto& c : cases) {
    ScanResult r = scan(c.content);
    EXPECT_EQ(r.Rule, c.rule) << c.content;
    EXPECT_EQ(r.Type, c.type) << c.content;
  }
  // Only the deciding rule's strings are reported.
  ScanResult r = scan("SUSPMARK TYPEDMETA");
  ASSERT_EQ(r.Matched.size(), 1u);
  EXPECT_EQ(r.Matched[0].Data, "TYPEDMETA");
}

TEST_F(YaraScan, MatchedStringsInFastModeSortedByOffset) {
  // $y occurs before $x; in fast mode each string keeps only its first occurrence.
  ScanResult r = scan("..YY..XX..YY..XX..XX");
  EXPECT_EQ(r.Rule, "many");
  ASSERT_EQ(r.Matched.size(), 2u);
  EXPECT_EQ(r.Matched[0].Name, "$y");
  // In "..YY..XX", $y starts at 2 and $x at 6. Later occurrences are dropped.
  EXPECT_EQ(r.Matched[0].Offset, 2u);
  EXPECT_EQ(r.Matched[1].Name, "$x");
  EXPECT_EQ(r.Matched[1].Offset, 6u);
  // A string whose count the condition uses is searched for every occurrence.
  ScanResult c = scan("CC..CC..CC");
  EXPECT_EQ(c.Rule, "counted");
  ASSERT_EQ(c.Matched.size(), 3u);
  // In "CC..CC..CC", the occurrences sit at 0, 4 and 8.
  EXPECT_EQ(c.Matched[2].Offset, 8u);
}

TEST_F(YaraScan, LargeFileThroughTheDescriptor) {
  // Above the size read into memory, the file is matched through its descriptor; same verdict.
  std::string big = testing::RandomData(17u << 20, 21, 90) + "NEGMARK BLACKMARK";
  ScanResult r = scan(big);
  EXPECT_EQ(r.Rule, "black_one");
  EXPECT_EQ(r.Type, RTYPE_BLACK);
  EXPECT_EQ(r.Size, static_cast<int64_t>(big.size()));
  EXPECT_EQ(r.MD5, Md5Hex(big));
  // BLACKMARK is 9 bytes and ends the data, so it starts 9 bytes before the end.
  EXPECT_EQ(r.Matched[0].Offset, big.size() - 9);
  // The fuzzy hash covers only the first 2097152 bytes, while the MD5 covers the whole file.
  EXPECT_EQ(r.Ssdeep, FuzzyHash(std::string_view(big).substr(0, 2097152)));
  ScanResult small = scan("NEGMARK BLACKMARK");  // and the buffer is reused for a small file
  EXPECT_EQ(small.MD5, Md5Hex("NEGMARK BLACKMARK"));
  // The offset of 8 is after "NEGMARK " and shows no leftover bytes of the large file leaking into
  // a reused buffer.
  EXPECT_EQ(small.Matched[0].Offset, 8u);
}

TEST_F(YaraScan, EmptyFileIsWhite) {
  ScanResult r = scan("");
  EXPECT_EQ(r.Type, RTYPE_WHITE);
  // An empty file is still hashed and gets the MD5 of empty input.
  EXPECT_EQ(r.MD5, Md5Hex(""));
  EXPECT_EQ(r.Size, 0);
}

TEST_F(YaraScan, UnreadableFileKeepsPathAndError) {
  LogCapture log;
  auto r = y->ScanFile(dir / "missing.php");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.err.Text().find("missing.php"), std::string::npos);
  // On failure the result keeps the path and is otherwise empty: white, no MD5, size 0.
  EXPECT_EQ(r.value.FileName, dir / "missing.php");
  EXPECT_EQ(r.value.Type, RTYPE_WHITE);
  EXPECT_EQ(r.value.MD5, "");
  EXPECT_EQ(r.value.Size, 0);
  EXPECT_NE(log.Text().find("[yscan] open file " + (dir / "missing.php") + " "), std::string::npos) << log.Text();
  // GetFileMD5 reports failure through its ok flag and leaves md5 empty.
  FileMD5 h = y->GetFileMD5(dir / "missing.php");
  EXPECT_FALSE(h.ok);
  EXPECT_EQ(h.md5, "");
}

TEST_F(YaraScan, MemoryScan) {
  // The second argument decides whether an MD5 is computed. A memory scan has no file name.
  auto plain = y->ScanMemory("BLACKMARK", false);
  EXPECT_TRUE(plain.ok());
  EXPECT_EQ(plain.value.Type, RTYPE_BLACK);
  EXPECT_EQ(plain.value.MD5, "");
  EXPECT_EQ(plain.value.FileName, "");
  auto hashed = y->ScanMemory("abc", true);
  EXPECT_EQ(hashed.value.MD5, "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321 test vector
  EXPECT_EQ(hashed.value.Type, RTYPE_WHITE);
  EXPECT_EQ(YaraScanner::GetMemMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(YaraScan, DestroyTwiceAndScanAfterwards) {
  // Destroy may be called twice. Afterwards, scans find nothing and come back white, and
  // RuleVersion fails.
  y->Destroy();
  y->Destroy();
  WriteFile(dir / "f.txt", "BLACKMARK");
  auto r = y->ScanFile(dir / "f.txt");
  EXPECT_EQ(r.value.Type, RTYPE_WHITE);
  EXPECT_FALSE(y->RuleVersion().ok());
}

// rule_version is read from the compiled rules' external variable of each type. Integers print
// plainly, whole floats drop ".0", booleans become 1 and 0, and 1e21 is written out in full
// without an exponent.
TEST(RuleVersion, EachType) {
  struct Case {
    testing::RuleVersionValue v;
    const char* want;
  } cases[] = {
      {int64_t{20}, "20"},
      {std::string("1.3.5"), "1.3.5"},
      {1.5, "1.5"},
      {2020.1, "2020.1"},
      {3.0, "3"},
      {true, "1"},
      {false, "0"},
      {int64_t{-7}, "-7"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& c : cases) {
    StringReader r(CompileRules("rule a { condition: false }", c.v));
    auto y = NewYaraScanner(r);
    ASSERT_TRUE(y.ok()) << c.want;
    auto v = y.value->RuleVersion();
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value, c.want);
  }
}

TEST(RuleVersion, MissingOrUnsupported) {
  LogCapture log;
  // std::monostate compiles the rules without a rule_version variable, so the scanner cannot be
  // created and "NOT FOUND" is logged.
  StringReader r(CompileRules("rule a { condition: false }", std::monostate{}));
  auto y = NewYaraScanner(r);
  ASSERT_FALSE(y.ok());
  EXPECT_EQ(y.err.Text(), "NOT FOUND");
  EXPECT_NE(log.Text().find(" NOT FOUND\n"), std::string::npos);

  // A table entry of a type this program does not know.
  YR_EXTERNAL_VARIABLE table[2] = {};
  // Type 9 is not one RuleVersionOf handles. The entry of type EXTERNAL_VARIABLE_TYPE_NULL ends
  // the table.
  table[0].type = 9;
  table[0].identifier = "rule_version";
  table[1].type = EXTERNAL_VARIABLE_TYPE_NULL;
  auto v = RuleVersionOf(table);
  EXPECT_EQ(v.err.Text(), "FOUND UNSUPPORT DATA TYPE");
  EXPECT_NE(log.Text().find(" FOUND UNSUPPORT DATA TYPE\n"), std::string::npos);
}

TEST(NewScanner, BadRuleStreamFails) {
  // Both garbage and an empty stream must fail, each printing its error to standard output.
  for (std::string bad : {std::string("garbage that is not a rule set"), std::string()}) {
    ::testing::internal::CaptureStdout();
    StringReader r(bad);
    auto s = NewScanner(r, nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(s.ok());
    // rfind with position 0 checks that the output starts with the prefix.
    EXPECT_EQ(out.rfind("[*]yara.ReadRules error= ", 0), 0u) << out;
  }
  // A damaged fuzzy-hash table does not stop the scanner.
  StringReader rules(CompileRules("rule a { condition: false }", std::string("v9")));
  // Both rows have the wrong number of fields. The table is then left empty, while the rules still
  // load and report their version.
  StringReader table("1,a,b,c\n2,a\n");
  auto s = NewScanner(rules, &table);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value->RuleVersion().value, "v9");
  EXPECT_TRUE(s.value->Yara().ssdeepHashs.empty());
}

}  // namespace
}  // namespace qz
