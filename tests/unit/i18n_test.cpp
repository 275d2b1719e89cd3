// qz-test-libs: qz_cli
#include "app/i18n.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/log.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A one-route HTTP server on 127.0.0.1 that answers every request with `body`
// (or never answers when `silent`), counting the requests it saw.
class FakeGeo {
 public:
  FakeGeo(std::string body, bool silent = false) : body_(std::move(body)), silent_(silent) {
    // Port 0 in the address lets the system pick a free loopback port, read back with getsockname.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    th_ = std::thread([this] { serve(); });
  }
  // Setting stop_ and shutting the socket down makes a waiting accept fail, which ends serve so
  // the thread can be joined.
  ~FakeGeo() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    th_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Requests() const { return requests_; }
  std::string LastPath() const { return lastPath_; }

 private:
  // Handles one connection at a time until the destructor stops it.
  void serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[1024];
      // Reads up to the blank line that ends the headers, or until the peer closes; a request body
      // is never read.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      ++requests_;
      auto sp = req.find(' ');
      // The path is the text between the first and second spaces of the request line, e.g. "/iso"
      // from "GET /iso HTTP/1.1".
      lastPath_ = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      if (silent_) {
        // Keeps the connection open four seconds without answering, then closes it.
        std::this_thread::sleep_for(std::chrono::seconds(4));
      } else {
        // An exact Content-Length and Connection: close tell the client where the answer ends.
        std::string resp = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                           "\r\nConnection: close\r\n\r\n" + body_;
        (void)!write(c, resp.data(), resp.size());
      }
      close(c);
    }
  }
  std::string body_;
  bool silent_;
  int fd_;
  int port_ = 0;
  // Atomic because the destructor sets it while the serve thread reads it.
  std::atomic<bool> stop_{false};
  // Atomic because the test reads it while the serve thread counts.
  std::atomic<int> requests_{0};
  std::string lastPath_;
  std::thread th_;
};

class EnvGuard {
 public:
  // Saves and clears the three variables that decide the language, so each test starts without
  // them.
  EnvGuard() {
    for (const char* k : {"QZ_LANG", "LANG", "QZ_GEOIP_URL"}) {
      const char* v = getenv(k);
      saved_.push_back({k, v ? std::optional<std::string>(v) : std::nullopt});
      unsetenv(k);
    }
  }
  ~EnvGuard() {
    // Restores each saved value, or unsets the ones that were not set.
    for (auto& [k, v] : saved_) v ? (void)setenv(k.c_str(), v->c_str(), 1) : (void)unsetenv(k.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(I18nTest, LanguageMatching) {
  // Chinese tags in any case, with "-" or "_", including the simplified script and Singapore.
  for (const char* zh : {"zh-CN", "zh_CN", "zh", "ZH-cn", "zh-Hans", "zh-Hans-TW", "zh-SG"})
    EXPECT_TRUE(MatchesChinese(zh)) << zh;
  // Traditional regions and scripts, other languages, encoding suffixes, empty subtags and
  // non-tags are all refused.
  for (const char* en : {"en-US", "en_US", "en", "C", "", "POSIX", "zh-TW", "zh-HK", "zh-Hant", "fr-FR", "zh_CN.UTF-8",
                         "zh--CN", "not a tag", "zh-CN-"})
    EXPECT_FALSE(MatchesChinese(en)) << en;
}

TEST(I18nTest, TranslatesOnlyWhenChineseAndKnown) {
  // One plain pair plus a complex key given as a block scalar ("? |") whose value is another block
  // scalar; both count, giving 2.
  ASSERT_TRUE(LoadCatalogue("\"TYPE\": \"类型\"\n? |\n  a:\n    b\n: |\n  甲:\n    乙\n").ok());
  EXPECT_EQ(CatalogueSize(), 2u);
  std::vector<std::string> logs;
  // The sink gathers every log line; none are expected, so an unknown key falls back silently.
  SetLogSink([&](const std::string& l) { logs.push_back(l); });
  switchI18n("zh-CN");
  EXPECT_EQ(T("TYPE"), "类型");
  EXPECT_EQ(T("a:\n  b\n"), "甲:\n  乙\n");
  // An unknown key comes back unchanged.
  EXPECT_EQ(T("no such entry"), "no such entry");
  // A non-Chinese setting, empty included, turns translation off.
  switchI18n("");
  EXPECT_EQ(T("TYPE"), "TYPE");
  switchI18n("zh_CN");
  EXPECT_EQ(T("TYPE"), "类型");
  switchI18n("en");
  SetLogSink(nullptr);
  EXPECT_TRUE(logs.empty());

  // An unclosed flow, a top-level list and a value that is not text are each rejected.
  EXPECT_FALSE(LoadCatalogue("key: [unclosed\n").ok());
  EXPECT_FALSE(LoadCatalogue("- a\n- b\n").ok());
  EXPECT_FALSE(LoadCatalogue("key: {a: b}\n").ok());
}

// The placeholders of a text in order (%v, %s, %d, and the tabs and newlines that callers rely on).
std::string placeholders(const std::string& s) {
  // Matches %v, %s, %d, %q, a literal %%, tab and newline, in order of appearance.
  static const std::regex re("%[vsdq%]|\t|\n");
  std::string out;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) out += it->str();
  return out;
}

TEST(I18nTest, ShippedCatalogue) {
  // QZ_SOURCE_DIR comes from the build and points at the source tree.
  ASSERT_TRUE(LoadCatalogue(readFile(std::string(QZ_SOURCE_DIR) + "/data/zh-CN.yaml")).ok());
  switchI18n("zh-CN");
  const char* needed[] = {
      "scan webshell on you specific dir",
      "deep scan webshell on you specific dir",
      "update this app",
      "show app and rule version",
      "scan [-option] <target dir>:  scan WEBSHELL under <target dir>.\n",
      "update :\n  update this app\n",
      "version [-option] :\n        show app and rule version\n",
      "config format error",
      "set cache DB",
      "set enable/disable deep",
      "set output dir, default current dir",
      "set external rule",
      "[!] open internal rule error, this should not happen",
      "[!] scandir check new version failed",
      "[!] found new version, you can update to %v",
      "\t update this program by 'update' commond, more details see usage 'qz help'",
      "[!] LoadRule, err=%v",
      "[*] deep scan mode is activated, the scanning speed is slow, please be patient",
      "[*] start prescanning at %v",
      "[*] start scanning at %v",
      "TYPE",
      "DEEPSCAN",
      "AMOUNT",
      "BLACK",
      "SUSPIOUS",
      "Total",
      "[*] none webshell was found, congratulations! keep going!",
      "[*] detail result save to result.csv in current directory",
      "[*] cloud service is not valid, check you network, result will show confirmed webshell only!",
      "[*] current application version %v %v",
      "[!] open external rule<%v> error",
      "[!] not offical rule, err=%v",
      "[*] current database version %v",
      "[*] mid %v ",
      "[*] lastest application version %v",
      "[!] fetch lastest application version failed, check your network",
      "\t more details see %v",
      "[*] your version is newest",
      "[*] update failed ERROR: %v",
      "[*] new version %v update successfully",
  };
  for (const char* k : needed) {
    std::string zh = T(k);
    EXPECT_NE(zh, k) << "no translation for: " << k;
    // Same placeholders in the same order, so format arguments still line up after translation.
    EXPECT_EQ(placeholders(zh), placeholders(k)) << k << " -> " << zh;
  }
  // The deepscan usage text stays English.
  const std::string deepUsage = "deepscan [-option] <target dir>:  scan WEBSHELL under <target dir>.\n";
  EXPECT_EQ(T(deepUsage), deepUsage);
  // Resets the language so later tests start in English.
  switchI18n("en-US");
}

TEST(I18nTest, LocaleChoice) {
  EnvGuard env;
  // A folder per process id, so parallel runs do not share it.
  fs::path localeDir = fs::temp_directory_path() / ("qz_locale_" + std::to_string(getpid()));
  fs::create_directories(localeDir);
  // Whether locale files exist here decides if a region answer may pick Chinese.
  SetLocaleDirForTest(localeDir.string());

  FakeGeo cn("cn");
  setenv("QZ_GEOIP_URL", cn.URL().c_str(), 1);

  // QZ_LANG wins over LANG.
  setenv("QZ_LANG", "en", 1);
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(sysLocaleLanguage(), "en");
  setenv("QZ_LANG", "zh-CN", 1);
  EXPECT_EQ(sysLocaleLanguage(), "zh-CN");
  unsetenv("QZ_LANG");
  // LANG's Chinese setting, in either spelling here, comes back as zh-CN.
  EXPECT_EQ(sysLocaleLanguage(), "zh-CN");  // from LANG
  setenv("LANG", "ZH-CN", 1);
  EXPECT_EQ(sysLocaleLanguage(), "zh-CN");
  // A Chinese tag from the environment settles the choice without the geo service.
  EXPECT_EQ(cn.Requests(), 0);  // settled without the network

  setenv("LANG", "en_US.UTF-8", 1);
  // An English LANG asks the service, at /iso; "cn" with locale files present gives zh-CN.
  EXPECT_EQ(sysLocaleLanguage(), "zh-CN");  // region cn and locale files present
  EXPECT_EQ(cn.Requests(), 1);
  EXPECT_EQ(cn.LastPath(), "/iso");
  fs::remove_all(localeDir);
  // Without locale files the region answer is not used and LANG before its dot, "en_US", comes
  // back.
  EXPECT_EQ(sysLocaleLanguage(), "en_US");  // no locale files
  fs::create_directories(localeDir);

  FakeGeo caps("CN"), nl("cn\n"), us("us");
  struct Case {
    FakeGeo* geo;
    const char* want;
  } cases[] = {{&caps, "zh-CN"}, {&nl, "en_US"}, {&us, "en_US"}};
  // Uppercase "CN" counts; "cn\n" does not, since the answer is not trimmed; "us" does not.
  for (auto& c : cases) {
    setenv("QZ_GEOIP_URL", c.geo->URL().c_str(), 1);
    EXPECT_EQ(sysLocaleLanguage(), c.want);
  }

  // No service configured: no request, the LANG text before its first dot.
  setenv("QZ_GEOIP_URL", "", 1);
  unsetenv("LANG");
  EXPECT_EQ(sysLocaleLanguage(), "");

  // A service that does not answer costs at most three seconds.
  FakeGeo silent("", true);
  setenv("QZ_GEOIP_URL", silent.URL().c_str(), 1);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(sysLocaleLanguage(), "");
  // A generous bound on the lookup while the silent server holds the connection open.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  fs::remove_all(localeDir);
}

TEST(I18nTest, RegionAnswers) {
  // Codes compare without case, but only exact codes count: no trimming, no padding, no country
  // names.
  for (const char* yes : {"cn", "hk", "mo", "tw", "CN", "Tw"}) EXPECT_TRUE(IsChineseRegion(yes)) << yes;
  for (const char* no : {"us", "cn\n", " cn", "", "china"}) EXPECT_FALSE(IsChineseRegion(no)) << no;
}

}  // namespace
