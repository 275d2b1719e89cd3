// qz-test-libs: qz_yara
// The atom quality table the rule packer compiles the rules with (data/atom_quality.bin): the
// library looks atoms up in it by binary search, so a badly formed table silently ranks atoms
// wrong; and ranking atoms differently must never change what the rules match.
#include <gtest/gtest.h>
#include <yara.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTable = std::string(QZ_SOURCE_DIR) + "/data/atom_quality.bin";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The quality the table gives a 4-byte sequence, or -1 when it is not in the table.
int qualityOf(const std::string& table, const char atom[4]) {
  for (size_t i = 0; i + 5 <= table.size(); i += 5)
    if (memcmp(table.data() + i, atom, 4) == 0) return static_cast<unsigned char>(table[i + 4]);
  return -1;
}

TEST(AtomTable, SortedWellFormedAndRanksCommonSequencesLow) {
  std::string t = readFile(kTable);
  ASSERT_GT(t.size(), 5000u * 5);
  ASSERT_EQ(t.size() % 5, 0u);
  for (size_t i = 5; i < t.size(); i += 5)
    ASSERT_LE(memcmp(t.data() + i - 5, t.data() + i, 4), 0) << "entry " << i / 5 << " out of order";
  for (size_t i = 4; i < t.size(); i += 5) {
    unsigned q = static_cast<unsigned char>(t[i]);
    ASSERT_TRUE(q >= 1 && q <= 254) << "entry " << i / 5 << " quality " << q;
  }
  // What the table exists for: the start of a request array, everywhere in PHP applications,
  // ranks below an uncommon function name.
  int common = qualityOf(t, "$_PO");
  ASSERT_GE(common, 0);
  int rare = qualityOf(t, "fwri");
  EXPECT_LT(common, rare < 0 ? 255 : rare);
}

// Every rule name and string offset the rule set reports on a buffer.
std::set<std::string> matchesOf(YR_RULES* rules, const std::string& data) {
  std::set<std::string> out;
  auto cb = [](YR_SCAN_CONTEXT* ctx, int msg, void* msgData, void* user) -> int {
    if (msg != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
    auto* rule = static_cast<YR_RULE*>(msgData);
    auto* o = static_cast<std::set<std::string>*>(user);
    o->insert(rule->identifier);
    YR_STRING* s;
    yr_rule_strings_foreach(rule, s) {
      // The library packs match records without aligning them: copy each out before reading it.
      for (const YR_MATCH* p = ctx->matches[s->idx].head; p != nullptr;) {
        YR_MATCH m;
        memcpy(&m, p, sizeof m);
        p = m.next;
        o->insert(std::string(rule->identifier) + s->identifier + "@" + std::to_string(m.base + m.offset));
      }
    }
    return CALLBACK_CONTINUE;
  };
  EXPECT_EQ(yr_rules_scan_mem(rules, reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0, cb, &out, 0),
            ERROR_SUCCESS);
  return out;
}

YR_RULES* compileAll(bool withTable) {
  YR_COMPILER* c = nullptr;
  EXPECT_EQ(yr_compiler_create(&c), ERROR_SUCCESS);
  EXPECT_EQ(yr_compiler_define_integer_variable(c, "rule_version", 16), ERROR_SUCCESS);
  if (withTable) {
    EXPECT_EQ(yr_compiler_load_atom_quality_table(c, kTable.c_str(), 0), ERROR_SUCCESS);
  }
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(std::string(QZ_SOURCE_DIR) + "/data/yara"))
    if (e.path().extension() == ".yar") sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  for (const auto& p : sources) {
    FILE* f = fopen(p.c_str(), "r");
    EXPECT_NE(f, nullptr) << p;
    if (!f) continue;
    EXPECT_EQ(yr_compiler_add_file(c, f, nullptr, p.c_str()), 0) << p;
    fclose(f);
  }
  YR_RULES* rules = nullptr;
  EXPECT_EQ(yr_compiler_get_rules(c, &rules), ERROR_SUCCESS);
  yr_compiler_destroy(c);
  return rules;
}

// The rule set compiled with the table reports the same rules and the same string matches as the
// one compiled with the library's own ranking, on every detection fixture (webshells and clean
// look-alikes of all languages).
TEST(AtomTable, SameMatchesWithAndWithoutTheTable) {
  ASSERT_EQ(yr_initialize(), ERROR_SUCCESS);
  YR_RULES* plain = compileAll(false);
  YR_RULES* ranked = compileAll(true);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(ranked, nullptr);
  size_t files = 0, matched = 0;
  for (const auto& e : fs::recursive_directory_iterator(std::string(QZ_SOURCE_DIR) + "/tests/fixtures/detection")) {
    if (!e.is_regular_file()) continue;
    std::string data = readFile(e.path());
    auto a = matchesOf(plain, data);
    auto b = matchesOf(ranked, data);
    EXPECT_EQ(a, b) << e.path();
    ++files;
    if (!a.empty()) ++matched;
  }
  EXPECT_GT(files, 100u);
  EXPECT_GT(matched, 100u);  // the comparison covered files the rules do match
  yr_rules_destroy(plain);
  yr_rules_destroy(ranked);
  yr_finalize();
}

}  // namespace
