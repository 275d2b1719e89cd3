// qz-test-libs: qz_cli
#include "app/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/log.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

// The exact text written when the file is missing, and the text ConfigToYAML gives for
// MakeDefaultCfg: 16 excluded extensions and an empty include list, with no nice or max_scan_mib
// key.
const char kDefaultFile[] =
    "exclude:\n- .css\n- .js\n- .woff\n- .woff2\n- .ttf\n- .eot\n- .doc\n- .docx\n- .ppt\n- .pptx\n- .csv\n- .xls\n"
    "- .xlsx\n- .rpm\n- .xml\n- .map\ninclude: []\n";

// Each test gets its own folder and a capture of every log line, so the tests can check file
// contents, file modes and how many error lines one load produced.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests from sharing a
    // folder.
    dir_ = fs::temp_directory_path() /
           ("qz_config_" + std::to_string(getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run with the same process id and test name before the test
    // starts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "qz.yml").string();
    // Debug level lets informational lines such as "config not exist" reach the sink.
    SetLogLevel(LogLevel::Debug);
    SetLogSink([this](const std::string& l) { logs_.push_back(l); });
  }
  void TearDown() override {
    // The sink lambda captures this, so it is removed before the fixture goes away.
    SetLogSink(nullptr);
    fs::remove_all(dir_);
  }
  // Binary mode keeps bytes as given, so cases such as a trailing carriage return reach the loader
  // unchanged.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Counts lines that contain the phrase, so one line mentioning it twice still counts once.
  int formatErrors() {
    int n = 0;
    for (const auto& l : logs_) n += l.find("config format error") != std::string::npos;
    return n;
  }
  fs::path dir_;
  std::string path_;
  std::vector<std::string> logs_;
};

TEST_F(ConfigTest, MissingFileWritesDefaultsOnce) {
  // A fixed umask makes the 0644 check below depend on the mode loadConf asks for, not on the
  // environment; the old mask is restored right after.
  mode_t old = umask(022);
  Config c;
  EXPECT_TRUE(loadConf(c, path_).ok());
  umask(old);
  EXPECT_EQ(c.ExcludeExt.size(), 16u);
  EXPECT_EQ(c.ExcludeExt.front(), ".css");
  EXPECT_EQ(c.ExcludeExt.back(), ".map");
  EXPECT_TRUE(c.IncludeExt.empty());
  EXPECT_EQ(read(), kDefaultFile);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  bool infoLine = false;
  for (const auto& l : logs_) infoLine = infoLine || l.find("config not exist, make default :") != std::string::npos;
  EXPECT_TRUE(infoLine);

  // The written file decodes to the same record, and loading does not rewrite it.
  auto before = fs::last_write_time(path_);
  Config again;
  EXPECT_TRUE(loadConf(again, path_).ok());
  EXPECT_EQ(again.ExcludeExt, c.ExcludeExt);
  EXPECT_TRUE(again.IncludeExt.empty());
  // An unchanged modification time shows the second load read the file without writing it back.
  EXPECT_EQ(fs::last_write_time(path_), before);
}

TEST_F(ConfigTest, MissingFolderStillGivesDefaults) {
  Config c;
  // The parent folder "conf" does not exist, so the default file cannot be written: the load
  // fails, yet the record still holds the 16 defaults and no format error is logged.
  Error e = loadConf(c, (dir_ / "conf" / "qz.yml").string());
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(c.ExcludeExt.size(), 16u);
  EXPECT_EQ(formatErrors(), 0);
}

TEST_F(ConfigTest, FilesThatDecode) {
  struct Case {
    const char* text;
    std::vector<std::string> exclude, include;
  } cases[] = {
      {"", {}, {}},
      {"include:\n- .php\n", {}, {".php"}},
      {"exclude:\n  - .CSS\n  - .js\ninclude: []\n", {".CSS", ".js"}, {}},
      {"exclude: []\ninclude: []\n", {}, {}},
      {"exclude: [.a, 1, ~]\nunknown_key: 5\nrule: x.yar\n", {".a", "1", ""}, {}},
      {"include:\n", {}, {}},
  };
  // Each case must load, decode to the listed values and leave the file untouched; an empty file
  // gives empty lists, "~" gives "", 1 gives "1", and unknown keys are ignored.
  for (const auto& tc : cases) {
    write(tc.text);
    // Clearing the log makes formatErrors count only this case.
    logs_.clear();
    Config c;
    EXPECT_TRUE(loadConf(c, path_).ok()) << tc.text;
    EXPECT_EQ(c.ExcludeExt, tc.exclude) << tc.text;
    EXPECT_EQ(c.IncludeExt, tc.include) << tc.text;
    EXPECT_EQ(read(), tc.text);  // never rewritten
    EXPECT_EQ(formatErrors(), 0);
  }
}

TEST_F(ConfigTest, CustomRuleAndCarriedFields) {
  write(
      "rule: r.yar\noutput_dir: /tmp/out\ncache: c.db\nexclude: [.js]\ninclude: []\n"
      "custome_rule:\n  description: mine\n  lr:\n  - a\n  - b\n");
  Config c;
  ASSERT_TRUE(loadConf(c, path_).ok());
  EXPECT_EQ(c.ExtRule, "r.yar");
  EXPECT_EQ(c.OutDir, "/tmp/out");
  EXPECT_EQ(c.CacheDB, "c.db");
  EXPECT_EQ(c.Rule.Description, "mine");
  EXPECT_EQ(c.Rule.LR, (std::vector<std::string>{"a", "b"}));
  // Saving keeps the key order but writes the flow list [.js] back as a block list.
  EXPECT_EQ(ConfigToYAML(c),
            "rule: r.yar\noutput_dir: /tmp/out\ncache: c.db\nexclude:\n- .js\ninclude: []\n"
            "custome_rule:\n  description: mine\n  lr:\n  - a\n  - b\n");
}

// Every broken text must fail with exactly one format-error line, leave the record without
// defaults and leave the file as written.
TEST_F(ConfigTest, BrokenFilesLogOnceAndStayUnchanged) {
  const char* broken[] = {
      "exclude: [.css\n",              // syntax error
      "exclude:\n- .css\n  bad: [\n",  // syntax error after a good key
      "just a scalar\n",               // not a mapping
      "exclude: .css\n",               // wrong type
      "include:\n- {a: b}\n",          // wrong item type
      "custome_rule: [1]\n",           // wrong type
      // Text that would not survive a save and load (found by fuzzing):
      "output_dir: \"a\\0b\"\n",    // NUL through an escape
      "exclude:\n- \"\\x00\"\n",    // NUL in a list item
      "rule: \"r\xd0\x60\"\n",      // not UTF-8
      "cache: a.db\r",              // a control character (a carriage return kept in the value)
      "output_dir: \"\\e[31m\"\n",  // an escape character
  };
  for (const char* text : broken) {
    write(text);
    logs_.clear();
    Config c;
    EXPECT_FALSE(loadConf(c, path_).ok()) << text;
    EXPECT_EQ(formatErrors(), 1) << text;
    // Unlike a missing file, a broken file does not fill in the defaults.
    EXPECT_TRUE(c.ExcludeExt.empty()) << text;
    EXPECT_EQ(read(), text);
  }
  // A folder in place of the file cannot be read: the same error line.
  fs::remove(path_);
  // A folder at the path makes the read fail rather than the parse.
  fs::create_directories(path_);
  logs_.clear();
  Config c;
  EXPECT_FALSE(loadConf(c, path_).ok());
  EXPECT_EQ(formatErrors(), 1);
}

// Values that plain YAML would misread (a colon, a comment sign, a list dash, a leading space, an
// empty string, "yes" as a boolean) must be quoted on save so they load back as the same strings.
TEST_F(ConfigTest, ScalarsThatNeedQuotesRoundTrip) {
  Config c;
  c.ExcludeExt = {".a: b", "#x", "- y", " lead", ""};
  c.CacheDB = "yes";
  ASSERT_TRUE(SaveConfig(c, path_).ok());
  Config back;
  ASSERT_TRUE(loadConf(back, path_).ok()) << read();
  EXPECT_EQ(back.ExcludeExt, c.ExcludeExt);
  EXPECT_EQ(back.CacheDB, "yes");
}

TEST_F(ConfigTest, ScanSizeLimit) {
  struct Case {
    const char* text;
    bool ok;
    int64_t mib;
  };
  const Case cases[] = {
      {"include: []\n", true, 0},  // absent: the built-in limit
      {"max_scan_mib: 100\n", true, 100},
      {"max_scan_mib: 0\n", true, 0},
      {"max_scan_mib: -5\n", false, 0},  // not a whole number of at least 0
      {"max_scan_mib: 12MiB\n", false, 0},
      {"max_scan_mib: [1]\n", false, 0},
      {"max_scan_mib: 99999999\n", false, 0},  // beyond any sensible size
  };
  for (const Case& c : cases) {
    write(c.text);
    logs_.clear();
    Config cfg;
    // A rejected value leaves MaxScanMiB at 0, the same as an absent key.
    EXPECT_EQ(loadConf(cfg, path_).ok(), c.ok) << c.text;
    EXPECT_EQ(cfg.MaxScanMiB, c.mib) << c.text;
  }
  // Written only when set, and read back.
  Config c;
  c.MaxScanMiB = 48;
  ASSERT_TRUE(SaveConfig(c, path_).ok());
  EXPECT_NE(read().find("max_scan_mib: 48\n"), std::string::npos) << read();
  Config back;
  ASSERT_TRUE(loadConf(back, path_).ok());
  EXPECT_EQ(back.MaxScanMiB, 48);
  c.MaxScanMiB = 0;
  // Zero is left out of the output, so a default record never shows the key.
  EXPECT_EQ(ConfigToYAML(c).find("max_scan_mib"), std::string::npos);
}

}  // namespace

// "nice" turns polite mode on; it is written only when set, so the default file stays as it was.
TEST_F(ConfigTest, NiceSetting) {
  struct Case {
    const char* text;
    bool ok, nice;
  } cases[] = {
      {"nice: true\n", true, true}, {"nice: false\n", true, false},  {"nice: yes\n", true, true},
      {"nice:\n", true, false},     {"nice: maybe\n", false, false}, {"nice: [true]\n", false, false},
  };
  // "yes" counts as true and an empty value as false; "maybe" or a list is an error, logged once.
  for (const auto& tc : cases) {
    write(tc.text);
    logs_.clear();
    Config c;
    EXPECT_EQ(loadConf(c, path_).ok(), tc.ok) << tc.text;
    EXPECT_EQ(c.Nice, tc.nice) << tc.text;
    EXPECT_EQ(formatErrors(), tc.ok ? 0 : 1) << tc.text;
  }
  Config c;
  // With Nice false, the default record gives exactly the default file text.
  MakeDefaultCfg(c);
  EXPECT_EQ(ConfigToYAML(c), kDefaultFile);
  c.Nice = true;
  write(ConfigToYAML(c));
  Config back;
  ASSERT_TRUE(loadConf(back, path_).ok());
  EXPECT_TRUE(back.Nice);
  EXPECT_EQ(back.ExcludeExt, c.ExcludeExt);
}
