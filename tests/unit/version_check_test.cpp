// qz-test-libs: qz_app
#include "app/version_check.h"

#include <gtest/gtest.h>

namespace qz {

TEST(VersionCheck, ExtractsTheVersionText) {
  struct Case {
    const char* body;
    const char* want;  // nullptr: "not match version text"
  } cases[] = {
      {"{\"version\": \"1.9.0\"}", "1.9.0"},
      {"{\n  \"version\":\"1.9.0\"\n}", "1.9.0"},
      // Greedy up to the line's last double quote.
      {"{\"version\": \"1.9.0\", \"date\": \"x\"}\n", "1.9.0\", \"date\": \"x"},
      // The capture never crosses a line end.
      {"{\"version\": \"2.0.1\",\n \"date\": \"x\"}", "2.0.1"},
      {"{\"Version\": \"1.9.0\"}", nullptr},
      {"{\"version\": 190}", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto r = ExtractVersionText(c.body);
    if (c.want) {
      ASSERT_TRUE(r.ok()) << c.body;
      EXPECT_EQ(r.value, c.want) << c.body;
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.err.Text(), "not match version text");
    }
  }
}

TEST(VersionCheck, ComparesNumerically) {
  struct Case {
    const char* newest;
    const char* current;
    bool newer;
  } cases[] =
      {
          {"1.8.10", "1.8.2", true},     {"1.10.0", "1.9.9", true}, {"2.0.0", "1.99.99", true},
          {"1.8.2", "1.8.2", false},     {"1.8.1", "1.8.2", false}, {"1.7.9", "1.8.2", false},
          {"1.9.0-beta", "1.8.2", true},  // text after the numbers is ignored
          {"1.8", "1.8.2", false},        // a missing revision counts as 0
          {"x.y.z", "0.0.0", false},     {"1.8.3", "dev", true},
      };
  for (const auto& c : cases)
    EXPECT_EQ(IsNewerVersion(c.newest, c.current), c.newer) << c.newest << " vs " << c.current;
}

}  // namespace qz
