// qz-test-libs: qz_app
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "app/build_info.h"
#include "app/entry.h"
#include "app/flags.h"
#include "app/paths.h"
#include "app/registry.h"
#include "common/log.h"

namespace qz {
namespace {

TEST(Flags, ParseTable) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // expected error text, empty for success
    std::string s;
    bool b;
    int64_t n;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, "", "def", false, 7, {}},
      {{"-s", "v", "dir"}, "", "v", false, 7, {"dir"}},
      {{"-s=v=w", "--b", "x", "-n", "3"}, "", "v=w", true, 7, {"x", "-n", "3"}},  // stops at first operand
      {{"--n=-5", "-b=false"}, "", "def", false, -5, {}},
      {{"-n", "0x10"}, "", "def", false, 16, {}},
      {{"-b", "true"}, "", "def", true, 7, {"true"}},  // a switch takes no separate value
      {{"-s", ""}, "", "", false, 7, {}},
      {{"--", "-b"}, "", "def", false, 7, {"-b"}},
      {{"-", "-b"}, "", "def", false, 7, {"-", "-b"}},
      {{"-level", "debug"}, "flag provided but not defined: -level", "def", false, 7, {}},
      {{"-s"}, "flag needs an argument: -s", "def", false, 7, {}},
      {{"-b=maybe"}, "invalid boolean value \"maybe\" for -b: parse error", "def", false, 7, {}},
      {{"-n", "ten"}, "invalid value \"ten\" for flag -n: parse error", "def", false, 7, {}},
      {{"-n", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -n: value out of range",
       "def",
       false,
       7,
       {}},
      {{"---s"}, "bad flag syntax: ---s", "def", false, 7, {}},
      {{"-=x"}, "bad flag syntax: -=x", "def", false, 7, {}},
  };
  // A fresh FlagSet per case with the defaults "def", false and 7; values and operands are checked
  // only when no error is expected.
  for (const auto& c : cases) {
    FlagSet fs("t");
    std::string* s = fs.String("s", "def", "a text");
    bool* b = fs.Bool("b", false, "a switch");
    int64_t* n = fs.Int("n", 7, "a number");
    // Parsing stops at the first operand, so "-n 3" after "x" stays in Args; "--" ends the flags
    // and is dropped, while "-" alone is an operand; a switch takes a value only after '=';
    // numbers take a sign and a 0x prefix.
    Error e = fs.Parse(c.args);
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(e.Text(), c.err) << label;
    if (!c.err.empty()) continue;
    EXPECT_EQ(*s, c.s) << label;
    EXPECT_EQ(*b, c.b) << label;
    EXPECT_EQ(*n, c.n) << label;
    EXPECT_EQ(fs.Args(), c.rest) << label;
  }
}

TEST(Flags, HelpIsDistinguished) {
  // Undefined -h and -help, with one or two dashes, give ErrHelp, which callers can tell from
  // other parse errors.
  for (const char* h : {"-h", "-help", "--help", "--h"}) {
    FlagSet fs("t");
    EXPECT_TRUE(fs.Parse({h}).Is(FlagSet::ErrHelp())) << h;
  }
  FlagSet own("t");
  bool* h = own.Bool("h", false, "");
  EXPECT_TRUE(own.Parse({"-h"}).ok());  // a command may define -h itself
  EXPECT_TRUE(*h);
}

TEST(Flags, DefaultsListingAndSetDefault) {
  FlagSet fs("deepscan");
  fs.String("output", "", "set output dir, default current dir");
  fs.Bool("deep", false, "set enable/disable deep");
  fs.String("level", "warn", "set debug level");
  fs.Int("n", 3, "count\nsecond line");
  fs.Bool("x", false, "one letter");
  ASSERT_TRUE(fs.SetDefault("deep", "true").ok());
  // SetDefault changes the value and the listed default but does not count as setting the flag.
  EXPECT_FALSE(fs.IsSet("deep"));
  // Flags are listed by name; switches show no type; a default is shown only when it is not the
  // zero value; each usage line is indented; a one-letter switch keeps its usage on the same line
  // after a tab.
  EXPECT_EQ(fs.Defaults(),
            "  -deep\n    \tset enable/disable deep (default true)\n"
            "  -level string\n    \tset debug level (default \"warn\")\n"
            "  -n int\n    \tcount\n    \tsecond line (default 3)\n"
            "  -output string\n    \tset output dir, default current dir\n"
            "  -x\tone letter\n");
  // An unknown flag name and a value the flag cannot parse are both refused.
  EXPECT_FALSE(fs.SetDefault("nope", "1").ok());
  EXPECT_FALSE(fs.SetDefault("n", "abc").ok());
}

// A command that records what it was given.
class ProbeCmd : public Command {
 public:
  std::string Name() const override { return "probe"; }
  std::string Synopsis() const override { return "a probe"; }
  std::string Usage() const override { return "probe [-v] <x>\n"; }
  void SetFlags(FlagSet& fs) override { fs.BoolVar(&v, "v", false, "verbose"); }
  int Execute(const ContextPtr&, FlagSet& fs) override {
    ran = true;
    operands = fs.Args();
    return 0;
  }
  // Read by the tests after Dispatch to see whether Execute ran and with what.
  bool v = false, ran = false;
  std::vector<std::string> operands;
};

struct RegistryFixture : testing::Test {
  std::ostringstream out, err;
  Registry reg{"qz", out, err};
  ProbeCmd* probe = nullptr;
  void SetUp() override {
    auto p = std::make_unique<ProbeCmd>();
    // The raw pointer is taken before ownership moves into the registry, so tests can still
    // inspect the command afterwards.
    probe = p.get();
    reg.Register(std::move(p));
    reg.RegisterHelp();
  }
};

// Subcommands are listed by name, not by registration order: probe is registered before help but
// listed after it.
TEST_F(RegistryFixture, TopUsage) {
  EXPECT_EQ(reg.TopUsage(),
            "Usage: qz <flags> <subcommand> <subcommand args>\n\n"
            "Subcommands:\n"
            "\thelp             describe subcommands and their syntax\n"
            "\tprobe            a probe\n"
            "\n\nUse \"qz flags\" for a list of top-level flags\n");
}

// A missing or unknown command, including "Probe" with a capital, gives status 2 and the top usage
// on err; help goes to out with status 0; a flag error or -h on probe prints its usage and flags
// to err with status 2.
TEST_F(RegistryFixture, DispatchStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 2, "", reg.TopUsage()},
      {{"nothing"}, 2, "", reg.TopUsage()},
      {{"Probe"}, 2, "", reg.TopUsage()},
      {{"help"}, 0, reg.TopUsage(), ""},
      {{"help", "probe"}, 0, "probe [-v] <x>\n  -v\tverbose\n", ""},
      {{"help", "nothing"}, 2, "", "Subcommand nothing not understood\n" + reg.Explain(*reg.Find("help"))},
      {{"help", "probe", "x"}, 2, "", reg.Explain(*reg.Find("help"))},
      {{"probe", "-level", "debug"}, 2, "", "flag provided but not defined: -level\nprobe [-v] <x>\n  -v\tverbose\n"},
      {{"probe", "-h"}, 2, "", "probe [-v] <x>\n  -v\tverbose\n"},
  };
  for (const auto& c : cases) {
    // Both streams are cleared before each case, so each comparison sees only that case's output.
    out.str("");
    err.str("");
    EXPECT_EQ(reg.Dispatch(Context::Background(), c.args), c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(out.str(), c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(err.str(), c.err) << testing::PrintToString(c.args);
  }
  // None of the cases reached Execute: every flag error or -h stops before it.
  EXPECT_FALSE(probe->ran);
  // "-b" comes after the operand "a", so parsing has stopped and it reaches probe as an operand.
  EXPECT_EQ(reg.Dispatch(Context::Background(), {"probe", "-v", "a", "-b"}), 0);
  EXPECT_TRUE(probe->ran);
  EXPECT_TRUE(probe->v);
  EXPECT_EQ(probe->operands, (std::vector<std::string>{"a", "-b"}));
}

TEST(CommandLine, RegisteredCommandsAndGlobalFlags) {
  std::ostringstream out, err;
  // With no arguments, the real command set prints its usage to err and returns 2.
  EXPECT_EQ(RunCommandLine("qz", {}, out, err), 2);
  EXPECT_EQ(err.str(),
            "Usage: qz <flags> <subcommand> <subcommand args>\n\n"
            "Subcommands:\n"
            "\tdeepscan         deep scan webshell on you specific dir\n"
            "\thelp             describe subcommands and their syntax\n"
            "\tscan             scan webshell on you specific dir\n"
            "\tupdate           update this app\n"
            "\tversion          show app and rule version\n"
            "\n\nUse \"qz flags\" for a list of top-level flags\n");
  EXPECT_EQ(out.str(), "");

  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"flags"}, 2},
      {{"-h"}, 2},
      {{"-help", "scan"}, 2},
      {{"-bogus", "help"}, 2},
      {{"-level"}, 2},
      {{"help"}, 0},
      {{"help", "scan"}, 0},
      {{"help", "nothing"}, 2},
      {{"scan", "-level", "debug", "/x"}, 2},
      {{"help", "deepscan"}, 0},
      {{"help", "version"}, 0},
      {{"help", "update"}, 0},
  };
  // Global flag errors, "flags", -h and unknown commands give 2; help on a known command gives 0;
  // only the status is checked.
  for (const auto& c : cases) {
    std::ostringstream o, e;
    EXPECT_EQ(RunCommandLine("qz", c.args, o, e), c.status) << testing::PrintToString(c.args);
  }
  // (-stdin turns the process into a worker; tests/e2e/cli_test.sh covers it in a process of its own.)

  std::ostringstream o, e;
  ASSERT_EQ(RunCommandLine("qz", {"help", "scan"}, o, e), 0);
  EXPECT_EQ(o.str(),
            "scan [-option] <target dir>:  scan WEBSHELL under <target dir>.\n"
            "  -cache string\n    \tset cache DB\n"
            "  -deep\n    \tset enable/disable deep\n"
            "  -fail-on string\n    \texit with status 3 when a finding at or above this level (black|suspicious) was "
            "stored\n"
            "  -full\n    \tread every file again instead of keeping the verdicts of unchanged files\n"
            "  -nice\n    \tpolite mode: lowest CPU priority and idle I/O class\n"
            "  -output string\n    \tset output dir, default current dir\n");
  std::ostringstream vo, ve;
  ASSERT_EQ(RunCommandLine("qz", {"help", "version"}, vo, ve), 0);
  EXPECT_EQ(vo.str(),
            "version [-option] :\n        show app and rule version\n  -rule string\n    \tset external rule\n");
}

TEST(CommandLine, LevelMapping) {
  struct Case {
    const char* value;
    LogLevel want;
  } cases[] = {{"debug", LogLevel::Debug}, {"DEBUG", LogLevel::Debug},  {"info", LogLevel::Info},
               {"warn", LogLevel::Warn},   {"Warning", LogLevel::Warn}, {"error", LogLevel::Error},
               {"trace", LogLevel::Warn},  {"", LogLevel::Warn}};
  for (const auto& c : cases) {
    // The level is reset to Info before each run, so a result of Warn cannot be left over from the
    // previous case.
    SetLogLevel(LogLevel::Info);
    std::ostringstream o, e;
    // Level names match without regard to case, "Warning" counts as warn, and an unknown or empty
    // name falls back to warn.
    RunCommandLine("qz", {"-level", c.value, "help"}, o, e);
    EXPECT_EQ(GetLogLevel(), c.want) << c.value;
  }
  SetLogLevel(LogLevel::Info);
  std::ostringstream o, e;
  RunCommandLine("qz", {"help"}, o, e);
  // Even without -level, the run sets the level, to warn.
  EXPECT_EQ(GetLogLevel(), LogLevel::Warn);  // the default "warn"
}

TEST(BuildInfo, Values) {
  EXPECT_EQ(AppName(), "qz");
  EXPECT_EQ(AppVersion(), "1.8.2");
  EXPECT_EQ(BuildTag(), "qz#linux-amd64.24fbb40");
  // FullVersion is AppVersion, a space, then BuildTag.
  EXPECT_EQ(FullVersion(), "1.8.2 qz#linux-amd64.24fbb40");
  EXPECT_EQ(TitleFormat(), "[*] %v - qz webshell scanner");
}

TEST(PathsTest, Layouts) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent runs apart; leftovers from an earlier run
  // are removed first.
  fs::path root = fs::path(testing::TempDir()) / ("qzpaths-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "qzguard" / "bin");
  fs::create_directories(root / "QZGUARD" / "bin");
  fs::create_directories(root / "qzguard2" / "bin");
  const std::string r = root.string();
  struct Case {
    std::string exe, exeDir, dataDir, confDir, db, conf;
  } cases[] = {
      {r + "/qzguard/bin/qz", r + "/qzguard/bin", r + "/qzguard/data", r + "/qzguard/conf", r + "/qzguard/data/data.db",
       r + "/qzguard/conf/qz.yml"},
      {r + "/qzguard/qz", r + "/qzguard", r + "/qzguard", r + "/qzguard", r + "/qzguard/data.db",
       r + "/qzguard/qz.yml"},
      {r + "/QZGUARD/bin/qz", r + "/QZGUARD/bin", r + "/QZGUARD/bin", r + "/QZGUARD/bin", r + "/QZGUARD/bin/data.db",
       r + "/QZGUARD/bin/qz.yml"},
      {r + "/qzguard2/bin/scanner", r + "/qzguard2/bin", r + "/qzguard2/bin", r + "/qzguard2/bin",
       r + "/qzguard2/bin/data.db", r + "/qzguard2/bin/scanner.yml"},
      {"/opt/qz/qz", "/opt/qz", "/opt/qz", "/opt/qz", "/opt/qz/data.db", "/opt/qz/qz.yml"},
      {"/qz", "/", "/", "/", "/data.db", "/qz.yml"},
  };
  // Only an executable named qz in a "bin" folder under a folder named exactly "qzguard" gets the
  // split layout with sibling data and conf folders; every other place keeps everything beside the
  // executable, and the config file takes the executable's name.
  for (const auto& c : cases) {
    Paths p = ResolvePaths(c.exe);
    EXPECT_EQ(p.ExeDir, c.exeDir) << c.exe;
    EXPECT_EQ(p.DataDir, c.dataDir) << c.exe;
    EXPECT_EQ(p.ConfDir, c.confDir) << c.exe;
    EXPECT_EQ(p.DbPath, c.db) << c.exe;
    EXPECT_EQ(p.ConfigPath, c.conf) << c.exe;
  }
  // The installed layout creates its data folder (0755), never the conf folder.
  struct stat st;
  // ResolvePaths created the data folder while resolving, with mode 0755.
  ASSERT_EQ(stat((r + "/qzguard/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(fs::exists(root / "qzguard" / "conf"));
  EXPECT_FALSE(fs::exists(root / "qzguard2" / "data"));
  // A data folder that cannot be created does not stop anything.
  Paths p = ResolvePaths("/proc/qzguard/bin/qz");
  EXPECT_EQ(p.DbPath, "/proc/qzguard/data/data.db");
  fs::remove_all(root);

  auto exe = ExecutablePath();
  ASSERT_TRUE(exe.ok()) << exe.err.Text();
  // The running test binary is named unit_cli, so its own path must end in that name.
  EXPECT_EQ(fs::path(exe.value).filename(), "unit_cli");
}

}  // namespace
}  // namespace qz
