// qz-test-libs: qz_engine_core
#include "engine/verdict.h"

#include <gtest/gtest.h>

namespace qz {

// Each value goes through both name functions; known values print their constant name, and any
// other value, negative included, prints as the prefix with the number in parentheses.
TEST(Verdict, PrintedNames) {
  struct Case {
    int v;
    const char* rtype;
    const char* jtype;
  } cases[] = {
      {0, "RTYPE_UKNOWN", "JTYPE_YARA"},      {1, "RTYPE_BLACK", "JTYPE(1)"},
      {3, "RTYPE_SUSP", "JTYPE(3)"},          {5, "RTYPE_NOTEXIST", "JTYPE(5)"},
      {6, "RTYPE(6)", "JTYPE(6)"},            {-1, "RTYPE(-1)", "JTYPE(-1)"},
      {12, "RTYPE(12)", "JTYPE_LOCALSSDEEP"}, {13, "RTYPE(13)", "JTYPE_CLOUDSSDEEP"},
      {50, "RTYPE(50)", "JTYPE_CUSTOM"},      {11, "RTYPE(11)", "JTYPE_CLOUDMD5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RtypeString(c.v), c.rtype) << c.v;
    EXPECT_EQ(JtypeString(c.v), c.jtype) << c.v;
  }
}

TEST(Verdict, ToStringTypeWords) {
  ScanResult r;
  r.FileName = "a.php";
  r.Description = "x";
  // RTYPE_UKNOWN and RTYPE_GRAY add no type word, so the name and description end up two spaces
  // apart.
  const std::pair<RTYPE, const char*> cases[] = {
      {RTYPE_UKNOWN, "a.php  x\n"},      {RTYPE_BLACK, "a.php black x\n"}, {RTYPE_WHITE, "a.php white x\n"},
      {RTYPE_SUSP, "a.php suspicious x\n"}, {RTYPE_GRAY, "a.php  x\n"},
  };
  for (const auto& [t, want] : cases) {
    r.Type = t;
    EXPECT_EQ(r.ToString(), want);
  }
}

TEST(Verdict, MatchedStringJson) {
  // An empty match list encodes as null rather than an empty array.
  EXPECT_EQ(MatchedStringToString({}).value, "null");
  // Data is written as base64, so the two bytes "ab" become "YWI=".
  YrMatch m{"$a", 5, "ab", 0};
  EXPECT_EQ(MatchedStringToString({m}).value, R"([{"Name":"$a","Offset":5,"Data":"YWI=","line_no":0}])");
  // Markup characters are written as \u escapes, as the stored form has always been.
  YrMatch h{"$h", 0, "", 0};
  h.Name = "<&>";
  EXPECT_EQ(MatchedStringToString({h}).value, R"([{"Name":"\u003c\u0026\u003e","Offset":0,"Data":"","line_no":0}])");
}

TEST(Verdict, SortByOffset) {
  YR_MACHED m;
  // The offsets go in unsorted as 30, 4, 17, so the checks below show that the sort is ascending
  // and that Less compares by offset.
  for (uint64_t off : {30u, 4u, 17u}) m.push_back(YrMatch{"$s", off, "", 0});
  m.SortByOffset();
  ASSERT_EQ(m.Len(), 3u);
  EXPECT_EQ(m[0].Offset, 4u);
  EXPECT_EQ(m[1].Offset, 17u);
  EXPECT_EQ(m[2].Offset, 30u);
  EXPECT_TRUE(m.Less(0, 1));
}

TEST(Verdict, ScanResultJsonIsFlatAndOrdered) {
  ScanResult r;
  r.Description = "d";
  r.MD5 = "0123456789abcdef0123456789abcdef";
  r.FileName = "w/a.php";
  r.Type = RTYPE_BLACK;
  // The expected text shows that every field is written in a fixed order, even when unset, with
  // zero or empty values and yr_matched as null.
  EXPECT_EQ(r.ToJSON(),
            R"({"scan":0,"handle":0,"lang":"","option":0,"author":"","version":"","decode":0,"date":"",)"
            R"("description":"d","suggest_op":0,"pattern":"","tag":"","rule":"","yr_matched":null,"id":0,)"
            R"("md5":"0123456789abcdef0123456789abcdef","size":0,"filename":"w/a.php","subname":"","type":1,)"
            R"("cloud_type":0,"judge":0,"decoder":"","ssdeep":""})");
}

TEST(Verdict, ScanRptJson) {
  // The clock is pinned to UTC so the printed start time does not depend on the machine's zone;
  // the 250 ms shows up as a trailing .25.
  setenv("TZ", "UTC", 1);
  tzset();
  ScanRpt r;
  r.BlackCount = 2;
  // Matched is inserted out of order, but the JSON below lists its keys sorted, with the empty key
  // first.
  r.Matched = {{"r2", 1}, {"", 3}, {"r1", 2}};
  r.ScanStart.set = true;
  r.ScanStart.tp = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(250);
  EXPECT_EQ(r.ToJSON(),
            R"({"b_count":2,"w_count":0,"s_count":0,"cloud_valid":false,"jw_count":0,"jb_count":0,"m_count":0,)"
            R"("f_total":0,"start_time":"2023-11-14T22:13:20.25Z","end_time":"0001-01-01T00:00:00Z","cost":0,)"
            R"("rule_version":"","app_version":"","Matched":{"":3,"r1":2,"r2":1},"BWMatched":{}})");
}

}  // namespace qz
