// qz-test-libs: qz_cloud qz_engine_core
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "build_settings.h"
#include "cloud/api.h"
#include "cloud/crash.h"
#include "cloud/judger.h"
#include "common/crypto.h"
#include "common/log.h"
#include "tests/fake_cloud/fake_cloud.h"

using namespace qz;
using qz::testing::FakeCloud;

namespace {

// Splits a query string on "&" and then on the first "=" of each segment. For example, "a=1&&b"
// gives {a:"1", b:""}. Empty segments are skipped, a key without "=" maps to "", and a repeated
// key keeps its last value. An empty query gives an empty map.
std::map<std::string, std::string> parseQuery(const std::string& q) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  // "<=" lets a query that ends in "&" reach one more, empty segment, which is then skipped. The
  // break on npos ends the loop.
  while (pos <= q.size()) {
    size_t amp = q.find('&', pos);
    std::string kv = q.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = kv.find('=');
    // With no "=" in the segment, substr(0, npos) takes the whole segment as the key.
    if (!kv.empty()) out[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

// Checks the signed query of a recorded request: keys in `order`, mid and uid
// as expected, and hash = MD5(constant + mid + t + uid + body) computed here.
void expectSigned(const ojson& rec, const std::vector<std::string>& order, const char* constant) {
  // Every query key ends with "=" in the order it appears in the raw query, so
  // "mid=x&uid=1&t=5&hash=h" becomes "mid=uid=t=hash=". This is compared with `order`, because
  // parseQuery's sorted map loses the order.
  const std::string q = rec["query"];
  std::string keys;
  for (auto& [k, v] : parseQuery(q)) keys += k + ",";
  std::string want;
  for (auto& k : order) want += k + "=";
  std::string got;
  // Walks the raw query from one "=" to the next "&" to collect keys in the order they were sent.
  for (size_t p = 0; p < q.size();) {
    auto eq = q.find('=', p);
    got += q.substr(p, eq - p) + "=";
    auto amp = q.find('&', eq);
    if (amp == std::string::npos) break;
    p = amp + 1;
  }
  EXPECT_EQ(got, want) << q;
  auto m = parseQuery(q);
  EXPECT_EQ(m["mid"], GetDeviceMID());
  EXPECT_EQ(m["uid"], "1000000");
  // The signing time must be within 60 seconds of the test's clock in either direction, so the
  // request is checked to use the current time.
  const long long t = std::stoll(m["t"]);
  EXPECT_LT(std::llabs(t - static_cast<long long>(std::time(nullptr))), 60);
  const std::string body = rec["body"];
  // The hash is rebuilt from the received mid, t and uid strings plus the exact body, so any
  // change to the body after signing shows up as a mismatch.
  EXPECT_EQ(m["hash"], Md5Hex(std::string(constant) + m["mid"] + m["t"] + m["uid"] + body)) << body;
  // Signed requests are sent gzip-compressed with no content-type header, and the fake records
  // whether the body decompressed.
  EXPECT_EQ(rec["headers"].value("content-encoding", ""), "gzip");
  EXPECT_EQ(rec["gzip_ok"], true);
  EXPECT_FALSE(rec["headers"].contains("content-type"));
}

// ---------------------------------------------------------------- client

TEST(CloudApi, RequestsCarryAddressesQueriesSignaturesAndBodies) {
  FakeCloud svc;
  // The first argument is not used for addressing: every request lands on the fake's URL.
  auto api = NewCloudApi("ignored", svc.Url());

  auto st = api->GetServerStatus();
  ASSERT_TRUE(st.ok()) << st.err.Text();
  EXPECT_EQ(st.value, "fake-1.0");

  // The second item has an empty name and an empty fuzzy hash. The expected body below shows these
  // are left out, while an empty result and rule are still sent.
  std::vector<cloud::ScanReqItem> items = {
      {0, "/srv/www/a<b>.php", "0123456789abcdef0123456789abcdef", 12, "3:abc:def", "g", "php_eval"},
      {1, "", "fedcba9876543210fedcba9876543210", 0, "", "", ""},
  };
  auto scan = api->Scan(items);
  ASSERT_TRUE(scan.ok()) << scan.err.Text();
  ASSERT_EQ(scan.value.size(), 2u);
  EXPECT_EQ(scan.value[1].index, 1);

  ASSERT_TRUE(api->ReportEvent("scan_result", "{\"a\":1}", "1.2.3").ok());
  ASSERT_TRUE(api->QueryBWListFromCloud({"0123456789abcdef0123456789abcdef"}).ok());

  auto recs = svc.Requests();
  // The four calls are recorded in the order they were made: version, scan, heartbeat, bwlist.
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0]["method"], "GET");
  EXPECT_EQ(recs[0]["path"], "/v2/version");
  // The version request is unsigned and carries only the device identity.
  EXPECT_EQ(recs[0]["query"], "mid=" + GetDeviceMID());

  EXPECT_EQ(recs[1]["path"], "/v2/scan");
  expectSigned(recs[1], {"mid", "uid", "t", "hash"}, settings::kSignScan);
  EXPECT_EQ(recs[1]["body"],
            "[{\"index\":0,\"name\":\"/srv/www/a\\u003cb\\u003e.php\",\"md5\":\"0123456789abcdef0123456789abcdef\","
            "\"size\":12,\"ssdeep\":\"3:abc:def\",\"result\":\"g\",\"rule\":\"php_eval\"},"
            "{\"index\":1,\"md5\":\"fedcba9876543210fedcba9876543210\",\"size\":0,\"result\":\"\",\"rule\":\"\"}]");

  EXPECT_EQ(recs[2]["path"], "/v2/heartbeat");
  expectSigned(recs[2], {"mid", "uid", "t", "hash"}, settings::kSignHeartbeat);
  EXPECT_EQ(recs[2]["body"], "{\"version\":\"1.2.3\",\"data\":\"{\\\"a\\\":1}\",\"event\":\"scan_result\"}");

  EXPECT_EQ(recs[3]["path"], "/v2/bwlist");
  // The bwlist signature puts t before uid in the query, unlike scan and heartbeat. The hash still
  // covers mid, t and uid in that fixed order.
  expectSigned(recs[3], {"mid", "t", "uid", "hash"}, settings::kSignBwlist);
  EXPECT_EQ(recs[3]["body"], "{\"md5s\":[\"0123456789abcdef0123456789abcdef\"]}");
}

TEST(CloudApi, AnswerStatusesDecideSuccess) {
  FakeCloud svc;
  auto api = NewCloudApi("", svc.Url());
  // "catagory" is the field name as the service spells it. The decoder must read that spelling for
  // the category to come through.
  const std::string list =
      "[{\"index\":3,\"md5\":\"m\",\"result\":\"b\",\"catagory\":\"c\",\"lang\":\"php\",\"rule\":\"r\"}]";
  struct Case {
    const char* path;
    int status;
    std::string body;
    bool ok;
    std::string err;  // expected error text when !ok ("*" = any)
  } cases[] = {
      {"/v2/version", 500, "<html>oops</html>", true, ""},  // reachable, whatever it says
      {"/v2/version", 204, "", true, ""},
      {"/v2/version", 200, "not json", false, "*"},
      {"/v2/scan", 200, list, true, ""},
      {"/v2/scan", 201, list, false, ""},  // only 200 is success: empty message
      {"/v2/scan", 500, "{\"status\":9,\"message\":\"scan refused\"}", false, "scan refused"},
      {"/v2/scan", 200, "{\"index\":1}", false, "*"},
      {"/v2/heartbeat", 200, "{\"status\":0}", true, ""},
      {"/v2/heartbeat", 403, "{\"status\":7,\"message\":\"nope\"}", false, "http return(7),message(nope)"},
      {"/v2/heartbeat", 200, "garbage", false, "*"},
  };
  // Each case overrides one path's answer, calls the matching client method and checks success and
  // error text. It then clears the override so the next case starts from the fake's default.
  for (const auto& c : cases) {
    svc.SetPath(c.path, c.status, c.body);
    Error err;
    std::string p = c.path;
    // The version call only needs the service to answer. Any status, even 500 with HTML, counts as
    // reachable, but a 200 whose body is not JSON fails.
    if (p == "/v2/version") err = api->GetServerStatus().err;
    if (p == "/v2/scan") {
      // Only a 200 status counts as success for scan. A 201 with a valid list still fails, and
      // with an empty message.
      auto r = api->Scan({{3, "", "m", 1, "", "b", "r"}});
      err = r.err;
      if (r.ok()) {
        ASSERT_EQ(r.value.size(), 1u);
        EXPECT_EQ(r.value[0].catagory, "c");
        EXPECT_EQ(r.value[0].lang, "php");
      }
    }
    // Heartbeat errors read "http return(status),message(text)". The status and text come from the
    // decoded body, not from the HTTP code.
    if (p == "/v2/heartbeat") err = api->ReportEvent("e", "d", "v");
    EXPECT_EQ(err.ok(), c.ok) << c.path << " " << c.status << " " << c.body << ": " << err.Text();
    // "*" means any non-empty failure is accepted, used where the exact decoder message is not
    // pinned down.
    if (!c.ok && c.err != "*") {
      EXPECT_EQ(err.Text(), c.err) << c.path << " " << c.status;
    }
    // Sets the path's configured answer to null so the fake's own handling returns for the next
    // case.
    svc.Configure({{"paths", {{c.path, nullptr}}}});
  }
}

TEST(CloudApi, DeepCheckUploadsAtMostTwoMebibytes) {
  FakeCloud svc;
  auto api = NewCloudApi("", svc.Url());
  // The process id in the directory name keeps parallel test runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("qz-deep-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // 2097152 is 2 × 1024 × 1024. The file at exactly this size must upload, and one byte more must
  // be refused.
  std::string exact(2097152, 'a');
  exact[100] = '\x01';
  std::ofstream(dir / "exact.php", std::ios::binary) << exact;
  std::ofstream(dir / "over.php", std::ios::binary) << exact << 'x';

  ASSERT_TRUE(api->DeepCheck((dir / "exact.php").string(), "00112233445566778899aabbccddeeff").ok());
  Error over = api->DeepCheck((dir / "over.php").string(), "ffeeddccbbaa99887766554433221100");
  // The refusal names the actual file size: 2097152 + 1 = 2097153.
  EXPECT_EQ(over.Text(), "deepcheck size overlimit=2097153");
  EXPECT_FALSE(api->DeepCheck((dir / "missing.php").string(), "x").ok());

  svc.SetPath("/v2/deep", 500, "{\"status\":3,\"message\":\"full\"}");
  // An error answer is turned into text from its decoded status and message.
  EXPECT_EQ(api->DeepCheck((dir / "exact.php").string(), "0").Text(), "http return(3),message(full)");
  svc.SetPath("/v2/deep", 502, "not json");  // decoding errors are ignored here
  // For deep checks, a body that does not decode leaves status 0 and an empty message, rather than
  // a decoding error.
  EXPECT_EQ(api->DeepCheck((dir / "exact.php").string(), "0").Text(), "http return(0),message()");

  auto recs = svc.RequestsTo("/v2/deep");
  // Three uploads arrive: the first exact file and the two after SetPath. The oversized and
  // missing files fail before any request.
  ASSERT_EQ(recs.size(), 3u);  // nothing was sent for the oversized or missing file
  auto q = parseQuery(recs[0]["query"]);
  // For deep checks the "hash" parameter is the file MD5 passed in by the caller, not a computed
  // signature.
  EXPECT_EQ(q["hash"], "00112233445566778899aabbccddeeff");
  EXPECT_EQ(q["mid"], GetDeviceMID());
  EXPECT_EQ(q["uid"], "1000000");
  EXPECT_EQ(recs[0]["body_md5"], Md5Hex(exact));
  EXPECT_EQ(recs[0]["body_len"], 2097152);
  EXPECT_FALSE(recs[0]["headers"].contains("content-type"));
  std::filesystem::remove_all(dir);
}

TEST(CloudApi, UnconfiguredOrAbsentServiceFailsFast) {
  // An empty endpoint makes every call fail without any network activity.
  auto none = NewCloudApi("", "");
  EXPECT_FALSE(none->GetServerStatus().ok());
  EXPECT_FALSE(none->Scan({{0, "", "m", 1, "", "b", "r"}}).ok());
  EXPECT_FALSE(none->ReportEvent("e", "d", "v").ok());

  // A port with nothing listening must fail quickly. The 5-second bound checks that a refused
  // connection is not retried or waited out.
  auto absent = NewCloudApi("", "https://127.0.0.1:" + std::to_string(qz::testing::UnusedPort()));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(absent->GetServerStatus().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(CloudApi, RelativeAddressesResolveAgainstTheEndpoint) {
  struct Case {
    const char* base;
    const char* want;
  } cases[] = {
      {"https://h", "https://h/v2/version?mid=1"},     {"https://h:8443", "https://h:8443/v2/version?mid=1"},
      {"https://h/", "https://h/v2/version?mid=1"},    {"https://h/api/", "https://h/api/v2/version?mid=1"},
      {"https://h/api", "https://h/v2/version?mid=1"},  // the last segment is replaced
      {"https://h?x=1", "https://h/v2/version?mid=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::ResolveReference(c.base, "v2/version?mid=1"), c.want) << c.base;
}

// Numbers in the service's answers must be whole and fit their fields; found
// by fuzzing: a huge or fractional index was converted with undefined behaviour.
TEST(CloudApi, AnswersWithBadNumbersAreDecodingErrors) {
  struct Case {
    const char* body;
    bool ok;
    int64_t index;
  };
  // index must be a JSON integer that fits int64. 9223372036854775807 is INT64_MAX and passes, and
  // one more fails. Exponent or fraction forms fail even when whole, like 2.0. A string "3" fails,
  // and so does a non-string md5.
  const Case scan[] = {
      {R"([{"index": 7, "md5": "m", "result": "b"}])", true, 7},
      {R"([{"index": -1}])", true, -1},
      {R"([{"index": 9223372036854775807}])", true, INT64_MAX},
      {R"([{"index": 9223372036854775808}])", false, 0},
      {R"([{"index": 1e300}])", false, 0},
      {R"([{"index": -1e300}])", false, 0},
      {R"([{"index": 1.5}])", false, 0},
      {R"([{"index": 2.0}])", false, 0},
      {R"([{"index": "3"}])", false, 0},
      {R"([{"index": 1, "md5": 5}])", false, 0},
  };
  for (const Case& c : scan) {
    auto r = cloud::DecodeScanResp(c.body);
    EXPECT_EQ(r.ok(), c.ok) << c.body << ": " << r.err.Text();
    if (c.ok && r.ok()) {
      ASSERT_EQ(r.value.size(), 1u) << c.body;
      EXPECT_EQ(r.value[0].index, c.index) << c.body;
    }
  }
  // status must fit int32: INT32_MAX and INT32_MIN pass, while 2147483648, 4294967296, -2147483649
  // and 1e10 fail.
  const Case common[] = {
      {R"({"status": 403, "message": "no"})", true, 403},
      {R"({"status": 2147483647})", true, INT32_MAX},
      {R"({"status": -2147483648})", true, INT32_MIN},
      {R"({"status": 2147483648})", false, 0},
      {R"({"status": 4294967296})", false, 0},
      {R"({"status": -2147483649})", false, 0},
      {R"({"status": 1e10})", false, 0},
  };
  for (const Case& c : common) {
    auto r = cloud::DecodeCommonResp(c.body);
    EXPECT_EQ(r.ok(), c.ok) << c.body << ": " << r.err.Text();
    if (c.ok && r.ok()) {
      EXPECT_EQ(r.value.status, c.index) << c.body;
    }
  }
}

TEST(CloudApi, DeviceIdentity) {
  // With no qualifying interface, the identity is MD5(cpu + host + addr). Loopback, docker0, veth,
  // wireless and empty-address interfaces add nothing.
  const std::string cpu = "6", host = "web01", addr = "10.0.0.5";
  const std::string bare = Md5Hex(cpu + host + addr);
  struct Case {
    cloud::IfaceStats ifaces;
    std::string want;
  } cases[] = {
      {{{"lo", ""}, {"docker0", "02:42:ac:11:00:01"}, {"veth12", "aa:bb:cc:dd:ee:ff"}}, bare},
      {{}, bare},  // listing failed
      {{{"wlo1", "11:22:33:44:55:66"}}, bare},
      {{{"eth1", "00:00:00:00:00:02"}, {"eth0", "00:00:00:00:00:01"}, {"lo", ""}},
       Md5Hex("00:00:00:00:00:01"
              "00:00:00:00:00:02" +
              cpu + host + addr)},
      {{{"eth0", ""}, {"ens3", "52:54:00:12:34:56"}}, Md5Hex("52:54:00:12:34:56" + cpu + host + addr)},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::ComputeDeviceMID(c.ifaces, cpu, host, addr), c.want);

  // Only the first processor block counts: its "cpu family" value is 6, and the later block's 15
  // is ignored.
  EXPECT_EQ(cloud::CpuFamily("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t: 85\n\n"
                             "processor\t: 1\ncpu family\t: 15\n"),
            "6");
  // If the first block has no "cpu family" line, the result is empty, even though a later block
  // has one.
  EXPECT_EQ(cloud::CpuFamily("processor\t: 0\nmodel\t: 1\n\nprocessor\t: 1\ncpu family\t: 15\n"), "");
  EXPECT_EQ(cloud::CpuFamily(""), "");

  // The live identity is 32 lowercase hex digits, the same on every call, and the client reports
  // the same value.
  const std::string mid = GetDeviceMID();
  EXPECT_EQ(mid.size(), 32u);
  EXPECT_EQ(mid.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(GetDeviceMID(), mid);
  EXPECT_EQ(NewCloudApi("", "")->Mid(), mid);
}

// ---------------------------------------------------------------- judger

ResultPtr makeResult(const std::string& md5, RTYPE type, const std::string& name = "/w/a.php",
                     const std::string& desc = "", const std::string& lang = "php", const std::string& ssdeep = "") {
  // Builds a ScanResult with fixed size 42 and a rule named from the MD5's first four hex digits.
  // Later tests look up report counters under that rule name.
  auto r = std::make_unique<ScanResult>();
  r->MD5 = md5;
  r->Type = type;
  r->FileName = name;
  r->Description = desc;
  r->Lang = lang;
  r->Rule = "rule_" + md5.substr(0, 4);
  r->Size = 42;
  r->Ssdeep = ssdeep;
  return r;
}

// Gives a distinct, repeatable MD5 for each index so tests can map outputs back to inputs.
std::string md5Of(int i) { return Md5Hex("file" + std::to_string(i)); }

// Runs a judger: feeds `inputs`, optionally waits, closes it and returns what came out.
std::vector<ResultPtr> runJudger(NCloud& j, std::vector<ResultPtr> inputs) {
  // The reader drains output on its own thread while inputs are pushed, so the judger never has to
  // hold all results. Pop yields empty once Close has flushed everything, which ends the loop
  // before join.
  std::vector<ResultPtr> out;
  std::thread reader([&] {
    while (auto r = j.Output().Pop()) out.push_back(std::move(*r));
  });
  for (auto& r : inputs) j.Input().Push(std::move(r));
  j.Close();
  reader.join();
  return out;
}

// An in-process service: answers each item by a function of its MD5 and records calls.
class StubApi : public CloudAPI {
 public:
  // `answer` supplies the verdict string for each item and defaults to "", which leaves local
  // verdicts in place. `edit`, when set, rewrites the whole response list before it is returned.
  std::function<std::string(const cloud::ScanReqItem&)> answer = [](const cloud::ScanReqItem&) { return ""; };
  std::function<std::vector<cloud::ScanRespItem>(std::vector<cloud::ScanRespItem>)> edit;
  // `mu` guards `batches` and `uploads`, which Scan and DeepCheck append to from the judger's
  // threads.
  std::mutex mu;
  std::vector<std::vector<cloud::ScanReqItem>> batches;
  std::vector<std::pair<std::string, std::string>> uploads;
  std::string catagory = "后门";

  Result<std::string> GetServerStatus() override { return std::string("stub"); }
  Result<std::vector<cloud::ScanRespItem>> Scan(const std::vector<cloud::ScanReqItem>& items) override {
    std::lock_guard<std::mutex> lk(mu);
    batches.push_back(items);
    std::vector<cloud::ScanRespItem> out;
    // Each response echoes the request's index, MD5 and rule, with the stub's category and
    // language "php".
    for (auto& it : items) out.push_back({it.index, it.md5, answer(it), catagory, "php", it.rule});
    return edit ? edit(out) : out;
  }
  Error DeepCheck(const std::string& path, const std::string& md5) override {
    std::lock_guard<std::mutex> lk(mu);
    uploads.emplace_back(path, md5);
    return Error();
  }
  Error ReportEvent(const std::string&, const std::string&, const std::string&) override { return Error(); }
  void Destroy() override {}
};

std::unique_ptr<NCloud> stubJudger(ScanRpt& rpt, std::shared_ptr<StubApi> api) {
  // The endpoint is empty and the client is injected. EXPECT_TRUE is used because a fatal ASSERT
  // cannot return a value from this function.
  auto j = NewCloudJudgerWith(NCloudOption{"", "", 128}, rpt, api);
  EXPECT_TRUE(j.ok());
  return std::move(j.value);
}

// 1000 results leave as a 512-item batch and a 488-item batch. Indices run 0 to 999 across both,
// and the result field is "b" for black and "g" for suspicious.
TEST(CloudJudger, ThousandVerdictsGoInTwoBatchesWithRunningIndices) {
  FakeCloud svc;
  ScanRpt rpt;
  auto j = NewCloudJudger(NCloudOption{svc.Url(), "", 128}, rpt);
  ASSERT_TRUE(j.ok()) << j.err.Text();
  std::vector<ResultPtr> in;
  // Even i gives black and odd i gives suspicious, so each kind appears 500 times.
  for (int i = 0; i < 1000; ++i) in.push_back(makeResult(md5Of(i), i % 2 ? RTYPE_SUSP : RTYPE_BLACK));
  auto out = runJudger(*j.value, std::move(in));

  auto batches = svc.RequestsTo("/v2/scan");
  ASSERT_EQ(batches.size(), 2u);
  int64_t next = 0;
  for (size_t b = 0; b < 2; ++b) {
    auto items = ojson::parse(std::string(batches[b]["body"]));
    ASSERT_EQ(items.size(), b == 0 ? 512u : 488u);
    for (auto& it : items) {
      EXPECT_EQ(it["index"], next);
      EXPECT_EQ(it["md5"], md5Of(static_cast<int>(next)));
      EXPECT_EQ(it["result"], next % 2 ? "g" : "b");
      ++next;
    }
  }
  EXPECT_EQ(next, 1000);
  // The service answered "" for everything: local verdicts stand.
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_EQ(rpt.BlackCount, 500);
  EXPECT_EQ(rpt.SuspCount, 500);
  EXPECT_EQ(rpt.MatchCount, 0);
}

// The timer must not send an empty batch while idle. After one push, the lone item must be sent
// while the input is still open, and Close must not send it again.
TEST(CloudJudger, LoneVerdictIsSentWhenTheTimerFires) {
  FakeCloud svc;
  ScanRpt rpt;
  auto j = NewCloudJudger(NCloudOption{svc.Url(), "", 128}, rpt);
  ASSERT_TRUE(j.ok()) << j.err.Text();
  std::thread reader([&] {
    while (j.value->Output().Pop()) {
    }
  });
  // Six seconds is taken to cover more than one timer period.
  std::this_thread::sleep_for(std::chrono::seconds(6));  // quiet: the timer sends nothing
  EXPECT_TRUE(svc.RequestsTo("/v2/scan").empty());
  j.value->Input().Push(makeResult(md5Of(1), RTYPE_SUSP));
  std::this_thread::sleep_for(std::chrono::seconds(6));
  auto sent = svc.RequestsTo("/v2/scan");
  ASSERT_EQ(sent.size(), 1u) << "not sent while the input is still open";
  EXPECT_EQ(ojson::parse(std::string(sent[0]["body"])).size(), 1u);
  j.value->Close();
  reader.join();
  EXPECT_EQ(svc.RequestsTo("/v2/scan").size(), 1u);
}

// The fake gives per-MD5 verdicts: "b" black with a category, "w" white, "bn" black with an upload
// request. Anything else gets "".
TEST(CloudJudger, ServiceVerdictsOverturnLocalOnes) {
  FakeCloud svc;
  const std::string mb = md5Of(1), mw = md5Of(2), mbn = md5Of(3), mkeep = md5Of(4);
  svc.SetVerdict(mb, "b", "webshell");
  svc.SetVerdict(mw, "w");
  svc.SetVerdict(mbn, "bn");
  ScanRpt rpt;
  auto j = NewCloudJudger(NCloudOption{svc.Url(), "", 128}, rpt);
  ASSERT_TRUE(j.ok()) << j.err.Text();

  auto bnFile = std::filesystem::temp_directory_path() / ("qz-bn-" + std::to_string(getpid()) + ".php");
  std::ofstream(bnFile) << "<?php eval($_POST[1]);";
  std::vector<ResultPtr> in;
  in.push_back(makeResult(mb, RTYPE_SUSP, "/w/b.php", "疑似一句话木马,需人工鉴定"));
  in.push_back(makeResult(mw, RTYPE_SUSP, "/w/w.php", "疑似后门"));
  in.push_back(makeResult(mbn, RTYPE_SUSP, bnFile.string(), ""));
  in.push_back(makeResult(mkeep, RTYPE_SUSP, "/w/k.php", "疑似后门"));
  // A white result with no fuzzy hash skips the service entirely. It is still counted as white but
  // is not sent, which is why the batch below has 5 items rather than 6.
  in.push_back(makeResult(md5Of(5), RTYPE_WHITE));                                  // white, no fuzzy hash: never sent
  in.push_back(makeResult(md5Of(6), RTYPE_WHITE, "/w/s.php", "", "php", "3:a:b"));  // sent
  auto out = runJudger(*j.value, std::move(in));

  std::map<std::string, ScanResult> byMd5;
  for (auto& r : out) byMd5[r->MD5] = *r;
  // White results are not passed on, so only the black, the "bn" and the unchanged suspicious
  // result come out.
  ASSERT_EQ(out.size(), 3u);  // b, bn and the unchanged suspicious one
  const auto& b = byMd5.at(mb);
  EXPECT_EQ(b.Type, RTYPE_BLACK);
  EXPECT_EQ(b.CloudType, RTYPE_BLACK);
  EXPECT_EQ(b.Judge, JTYPE_CLOUDMD5);
  // A suspicious description is rewritten to a black one when the service says black.
  EXPECT_EQ(b.Description, "一句话木马,需清理");
  EXPECT_EQ(byMd5.at(mbn).Description, "");  // the fake answers an empty catagory for bn
  EXPECT_EQ(byMd5.at(mkeep).Type, RTYPE_SUSP);
  EXPECT_EQ(byMd5.at(mkeep).Description, "疑似后门");

  // BlackCount 2 and JbCount 2 come from the "b" and "bn" results. JwCount 1 is the "w" answer.
  // WhiteCount 3 also includes the short-cut white result and the sent white result that got "".
  EXPECT_EQ(rpt.BlackCount, 2);
  EXPECT_EQ(rpt.JbCount, 2);
  EXPECT_EQ(rpt.WhiteCount, 3);  // the w answer, the short-cut white and the sent white one ("" answer)
  EXPECT_EQ(rpt.JwCount, 1);
  EXPECT_EQ(rpt.SuspCount, 1);
  // "bn" adds to MatchCount twice, once as a black verdict and once for the upload request, so b +
  // w + 2 = 4.
  EXPECT_EQ(rpt.MatchCount, 4);  // b, w, and bn counts twice
  EXPECT_EQ(rpt.BWMatched["rule_" + mb.substr(0, 4)], 1);

  auto scans = svc.RequestsTo("/v2/scan");
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(ojson::parse(std::string(scans[0]["body"])).size(), 5u);
  auto deep = svc.RequestsTo("/v2/deep");
  // The upload carries the file's MD5 as its hash and the file's bytes as its body.
  ASSERT_EQ(deep.size(), 1u);  // only "bn" asked for an upload
  EXPECT_EQ(parseQuery(deep[0]["query"])["hash"], mbn);
  EXPECT_EQ(deep[0]["body"], "<?php eval($_POST[1]);");
  std::filesystem::remove(bnFile);
}

// Every item is answered "n", which requests an upload. Of 129 results only the first 128 are
// uploaded, yet all 129 are passed on and counted.
TEST(CloudJudger, UploadsAreCappedAt128) {
  auto api = std::make_shared<StubApi>();
  api->answer = [](const cloud::ScanReqItem&) { return "n"; };
  ScanRpt rpt;
  auto j = stubJudger(rpt, api);
  std::vector<ResultPtr> in;
  for (int i = 0; i < 129; ++i) in.push_back(makeResult(md5Of(i), RTYPE_SUSP, "/w/" + std::to_string(i) + ".php"));
  auto out = runJudger(*j, std::move(in));
  EXPECT_EQ(out.size(), 129u);
  ASSERT_EQ(api->uploads.size(), 128u);
  EXPECT_EQ(api->uploads[0], std::make_pair(std::string("/w/0.php"), md5Of(0)));
  EXPECT_EQ(api->uploads[127].second, md5Of(127));
  EXPECT_EQ(rpt.MatchCount, 129);
}

TEST(CloudJudger, DescriptionRewritesAndJavaFamilyDrop) {
  auto api = std::make_shared<StubApi>();
  api->answer = [](const cloud::ScanReqItem& it) { return it.md5 == md5Of(9) ? "" : "b"; };
  api->catagory = "大马";
  ScanRpt rpt;
  auto j = stubJudger(rpt, api);
  std::vector<ResultPtr> in;
  // A result decoded by "phpdeep-client" gets a fixed prefix on its description. Because it is
  // already black, its Judge stays JTYPE_YARA.
  auto deep = makeResult(md5Of(1), RTYPE_BLACK, "/w/a.php", "phpdeep-client 解码后命中");
  deep->Decoder = "phpdeep-client";
  in.push_back(std::move(deep));
  // A result with an empty description takes the service's category as its description.
  in.push_back(makeResult(md5Of(2), RTYPE_SUSP, "/w/e.php", ""));             // empty: takes the catagory
  // Answered "" yet tagged php with a ".JSP" file name: this one is dropped and not counted. The
  // same MD5 as x.php or as y.jsp tagged jsp passes on.
  in.push_back(makeResult(md5Of(9), RTYPE_SUSP, "/w/x.JSP", "疑似", "php"));  // dropped, not counted
  in.push_back(makeResult(md5Of(9), RTYPE_SUSP, "/w/x.php", "疑似", "php"));  // passed on
  in.push_back(makeResult(md5Of(9), RTYPE_SUSP, "/w/y.jsp", "疑似", "jsp"));  // passed on
  auto out = runJudger(*j, std::move(in));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]->Description, "变形phpdeep-client 解码后命中");
  // BlackCount 2 is the two "b" answers. JbCount 1 is only the re-judged suspicious one. SuspCount
  // 2 is the two passed-on "" results.
  EXPECT_EQ(out[0]->Judge, JTYPE_YARA);  // already black: not re-judged
  EXPECT_EQ(out[1]->Description, "大马");
  EXPECT_EQ(out[2]->FileName, "/w/x.php");
  EXPECT_EQ(out[3]->FileName, "/w/y.jsp");
  EXPECT_EQ(rpt.BlackCount, 2);
  EXPECT_EQ(rpt.JbCount, 1);
  EXPECT_EQ(rpt.SuspCount, 2);
}

// Items answered twice, or not at all, and an index never sent, must neither duplicate nor lose
// results.
TEST(CloudJudger, PartialOrRepeatedAnswersLoseNothing) {
  auto api = std::make_shared<StubApi>();
  api->answer = [](const cloud::ScanReqItem&) { return "b"; };
  // The service answers the first item twice and leaves the second out.
  api->edit = [](std::vector<cloud::ScanRespItem> v) {
    // The first item is answered twice and the second not at all. A third answer uses an index
    // that was never sent.
    std::vector<cloud::ScanRespItem> o{v[0], v[0]};
    o.push_back({999999, "x", "b", "", "", ""});  // an index that was never sent
    return o;
  };
  ScanRpt rpt;
  auto j = stubJudger(rpt, api);
  std::vector<ResultPtr> in;
  in.push_back(makeResult(md5Of(1), RTYPE_SUSP));
  in.push_back(makeResult(md5Of(2), RTYPE_SUSP));
  auto out = runJudger(*j, std::move(in));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->Type, RTYPE_BLACK);
  EXPECT_EQ(out[1]->Type, RTYPE_SUSP);  // unanswered: keeps its local verdict
  EXPECT_EQ(rpt.BlackCount, 1);
  EXPECT_EQ(rpt.SuspCount, 1);
  // The repeated answer for the first item is counted once.
  EXPECT_EQ(rpt.MatchCount, 1);
}

// With scan failing, each result keeps its local verdict, and the error is logged once even though
// both batches fail.
TEST(CloudJudger, FailingServiceKeepsLocalVerdictsAndLogsOnce) {
  FakeCloud svc;
  std::vector<std::string> lines;
  std::mutex mu;
  SetLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> lk(mu);
    lines.push_back(l);
  });
  // Clears the once-only log state so an earlier test cannot have used it up.
  cloud::ResetScanErrorLog();
  ScanRpt rpt;
  auto j = NewCloudJudger(NCloudOption{svc.Url(), "", 128}, rpt);
  ASSERT_TRUE(j.ok()) << j.err.Text();
  svc.SetPath("/v2/scan", 500, "{\"status\":1,\"message\":\"overloaded\"}");
  std::vector<ResultPtr> in;
  // 600 results plus one unknown make two batches, since 601 > 512. i % 3 == 0 is black, giving
  // 200 black and 400 suspicious.
  for (int i = 0; i < 600; ++i) in.push_back(makeResult(md5Of(i), i % 3 ? RTYPE_SUSP : RTYPE_BLACK));
  in.push_back(makeResult(md5Of(7777), RTYPE_UKNOWN));
  auto out = runJudger(*j.value, std::move(in));
  SetLogSink(nullptr);

  EXPECT_EQ(svc.RequestsTo("/v2/scan").size(), 2u);
  // The unknown result is also passed on but counted in neither total.
  ASSERT_EQ(out.size(), 601u);
  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(out[i]->MD5, md5Of(i));
    EXPECT_EQ(out[i]->Type, i % 3 ? RTYPE_SUSP : RTYPE_BLACK);
  }
  EXPECT_EQ(rpt.BlackCount, 200);
  EXPECT_EQ(rpt.SuspCount, 400);
  int errorLines = 0;
  for (auto& l : lines) errorLines += l.find("cloud scan error: overloaded") != std::string::npos;
  EXPECT_EQ(errorLines, 1);
}

// A configured but unreachable service fails creation and logs one line. An empty endpoint
// variable fails with a fixed message and logs nothing.
TEST(CloudJudger, CreationFailsWithoutService) {
  std::vector<std::string> lines;
  SetLogSink([&](const std::string& l) { lines.push_back(l); });
  ScanRpt rpt;
  auto absent =
      NewCloudJudger(NCloudOption{"https://127.0.0.1:" + std::to_string(qz::testing::UnusedPort()), "", 128}, rpt);
  EXPECT_FALSE(absent.ok());
  // The empty environment value switches the cloud off and takes precedence over the endpoint
  // given in the options.
  setenv("QZ_API_ENDPOINT", "", 1);  // switched off at run time: fails without any network
  auto factory = MakeCloudJudgerFactory();
  auto none = factory(rpt, CloudJudgerOptions{"https://127.0.0.1:1", "", 128});
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.err.Text(), "cloud service not configured");
  unsetenv("QZ_API_ENDPOINT");
  SetLogSink(nullptr);
  // A configured service that does not answer is logged; no service at all is
  // the offline mode and logs nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[webshell.cloud.NewCloudJudger] get cloud status error "), std::string::npos);
}

TEST(CloudJudger, FactoryBundlesJudgerAndClient) {
  FakeCloud svc;
  // The environment variable supplies the endpoint, because the options leave it empty.
  setenv("QZ_API_ENDPOINT", svc.Url().c_str(), 1);
  ScanRpt rpt;
  auto b = MakeCloudJudgerFactory()(rpt, CloudJudgerOptions{"", "cache.db", 128});
  unsetenv("QZ_API_ENDPOINT");
  ASSERT_TRUE(b.ok()) << b.err.Text();
  ASSERT_TRUE(b.value.api);
  EXPECT_TRUE(b.value.api->ReportEvent("scan_result", "{}", "v").ok());
  // Close is called before counting heartbeats so the judger's work has finished.
  b.value.judger->Close();
  EXPECT_EQ(svc.RequestsTo("/v2/heartbeat").size(), 1u);
}

}  // namespace

// ---------------------------------------------------------------- crash reports

namespace crash {

// Throws a std::runtime_error for "exception" and a string literal for "text". Anything else
// raises SIGSEGV.
[[noreturn]] void failWith(const std::string& how) {
  if (how == "exception") throw std::runtime_error("scan task failed");
  if (how == "text") throw "plain text failure";
  // A raised SIGSEGV takes the same path as a fault (a real fault is forced in
  // the end-to-end test); raising keeps sanitizer builds from intercepting it.
  raise(SIGSEGV);
  // raise can return if SIGSEGV is handled or ignored, so abort keeps the [[noreturn]] promise.
  std::abort();
}

// In a death-test child: arms `names` (outermost first) on a new thread and fails there.
void crashInThread(const std::vector<std::string>& names, const std::string& how) {
  // names[0] is armed outermost and the failure happens inside the innermost armed call, on a
  // thread other than the one the death test started on.
  std::thread t([&] {
    std::function<void(size_t)> nest = [&](size_t i) {
      if (i == names.size()) failWith(how);
      RunArmed(names[i], [&] { nest(i + 1); });
    };
    nest(0);
  });
  t.join();
  std::exit(0);  // not reached
}

}  // namespace crash

class CrashReportTest : public ::testing::Test {
 protected:
  // The "fast" death-test style forks the child without re-executing the test binary.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  // Crash reports are sent as heartbeat events, so every heartbeat request the fake recorded is a
  // report.
  ojson crashEvents(const FakeCloud& svc) {
    ojson out = ojson::array();
    for (auto& r : svc.RequestsTo("/v2/heartbeat")) out.push_back(r);
    return out;
  }
};

// One report is expected for an uncaught exception on a thread, followed by process death.
TEST_F(CrashReportTest, ExceptionInArmedTaskIsReportedThenEndsTheProcess) {
  FakeCloud svc;
  SetCrashConfig(CrashConfig{svc.Url(), "", "1.0.0-test", "qz"});
  EXPECT_DEATH(crash::crashInThread({"scan"}, "exception"), "");

  auto recs = crashEvents(svc);
  ASSERT_EQ(recs.size(), 1u) << "reported once, not again for the abort that follows";
  auto& r = recs[0];
  // Unlike client requests, reports are plain JSON with no compression, but they are signed the
  // same way with the heartbeat constant.
  EXPECT_EQ(r["headers"]["content-type"], "application/json");
  EXPECT_FALSE(r["headers"].contains("content-encoding"));
  auto q = parseQuery(r["query"]);
  EXPECT_EQ(q["mid"], GetDeviceMID());
  EXPECT_EQ(q["uid"], "1000000");
  EXPECT_EQ(q["hash"],
            Md5Hex(std::string(settings::kSignHeartbeat) + q["mid"] + q["t"] + q["uid"] + std::string(r["body"])));

  auto ev = ojson::parse(std::string(r["body"]));
  EXPECT_EQ(ev["event"], "crash");
  EXPECT_EQ(ev["version"], "1.0.0-test");
  // The event's "data" field is a JSON string holding the crash record, so it is decoded twice.
  auto rec = ojson::parse(std::string(ev["data"]));
  // The time is UTC in the form YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_TRUE(std::regex_match(std::string(rec["occurredOn"]), std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")));
  auto& d = rec["details"];
  EXPECT_EQ(d["userCustomData"], "scan");
  EXPECT_EQ(d["client"]["name"], "qz");
  EXPECT_EQ(d["client"]["version"], "1.0.0-test");
  EXPECT_FALSE(std::string(d["machineName"]).empty());
  EXPECT_EQ(d["environment"]["osVersion"], "linux");
  EXPECT_EQ(d["environment"]["architecture"], "amd64");
  EXPECT_GE(d["environment"]["processorCount"].get<int>(), 1);
  EXPECT_EQ(d["error"]["message"], "scan task failed");
  EXPECT_EQ(d["error"]["className"], "std::runtime_error");
  EXPECT_FALSE(d["error"]["stackTrace"].empty());
}

// A SIGSEGV is reported and then kills with SIGSEGV. A thrown string ends in SIGABRT with an empty
// error object. An exception passing two armed routines is reported by each, innermost first.
TEST_F(CrashReportTest, KindsOfFailure) {
  FakeCloud svc;
  SetCrashConfig(CrashConfig{svc.Url(), "", "v", ""});
  struct Case {
    std::vector<std::string> names;
    std::string how;
    int signal;
    std::vector<std::string> reportedAs;  // userCustomData of each report, in order
    bool errorRecordEmpty;
  } cases[] = {
      {{"scan"}, "segv", SIGSEGV, {"scan"}, false},
      {{"scan"}, "text", SIGABRT, {"scan"}, true},  // plain text: empty "error" record
      // A failure passing two armed routines on one thread is reported by each.
      {{"main", "ScanCmd::Excute"}, "exception", SIGABRT, {"ScanCmd::Excute", "main"}, false},
  };
  for (const auto& c : cases) {
    // Clears recorded requests so each case counts only its own reports.
    svc.Reset();
    EXPECT_EXIT(crash::crashInThread(c.names, c.how), ::testing::KilledBySignal(c.signal), "") << c.how;
    auto recs = crashEvents(svc);
    ASSERT_EQ(recs.size(), c.reportedAs.size()) << c.how;
    for (size_t i = 0; i < recs.size(); ++i) {
      auto rec = ojson::parse(std::string(ojson::parse(std::string(recs[i]["body"]))["data"]));
      EXPECT_EQ(rec["details"]["userCustomData"], c.reportedAs[i]) << c.how;
      // With an empty client Name, reports use the device identity as the client name.
      EXPECT_EQ(rec["details"]["client"]["name"], GetDeviceMID()) << "an empty Name reports the device identity";
      EXPECT_TRUE(rec["details"]["error"].is_object());
      EXPECT_EQ(rec["details"]["error"].empty(), c.errorRecordEmpty) << c.how;
      if (c.how == "segv") {
        // The SIGSEGV message names the signal.
        EXPECT_NE(std::string(rec["details"]["error"]["message"]).find("SIGSEGV"), std::string::npos);
      }
    }
  }
}

// A normal return or a guard leaving scope sends nothing. An unreachable or silent service must
// not keep a dying process alive beyond the report time-out.
TEST_F(CrashReportTest, NormalReturnSendsNothingAndUnreachableServiceDoesNotDelayDeath) {
  FakeCloud svc;
  SetCrashConfig(CrashConfig{svc.Url(), "", "v", "qz"});
  int ran = 0;
  RunArmed("scan", [&] { ++ran; });
  { CrashGuard g("scan render"); }
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(crashEvents(svc).empty());

  SetCrashConfig(CrashConfig{"https://127.0.0.1:" + std::to_string(qz::testing::UnusedPort()), "", "v", "qz"});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(crash::crashInThread({"scan"}, "segv"), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // A service that never answers costs at most the report time-out.
  svc.SetPath("/v2/heartbeat", 200, "{}", 60);
  SetCrashConfig(CrashConfig{svc.Url(), "", "v", "qz"});
  SetCrashReportTimeout(std::chrono::milliseconds(1000));
  start = std::chrono::steady_clock::now();
  EXPECT_EXIT(crash::crashInThread({"scan"}, "exception"), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  // The time-out is set back to 5000 ms so later tests start from that value.
  SetCrashReportTimeout(std::chrono::milliseconds(5000));
}

// Empty userCustomData and version are left out of the record, but the error object stays even
// when empty.
TEST(CrashRecord, EmptyMembersAreLeftOutButNestedRecordsStay) {
  // A thrown std::string is not an exception class, so hasError stays false.
  CrashFailure plain = DescribeException(std::make_exception_ptr(std::string("text")));
  EXPECT_FALSE(plain.hasError);
  auto rec = ojson::parse(BuildCrashRecord(plain, "", CrashConfig{"", "", "", "qz"}));
  EXPECT_TRUE(rec["details"]["error"].is_object() && rec["details"]["error"].empty());
  EXPECT_FALSE(rec["details"].contains("userCustomData"));
  EXPECT_FALSE(rec["details"]["client"].contains("version"));
  EXPECT_EQ(rec["details"]["client"]["name"], "qz");

  CrashFailure f;
  f.hasError = true;
  f.message = "m";
  // A frame "file(mangled+offset) [address]" gives fileName, the demangled methodName and its
  // enclosing scope as className.
  f.stack = {"/usr/bin/qz(_ZN2qz5NScan4ScanEv+0x1f) [0x4011aa]", "/usr/bin/qz(+0x1234) [0x401234]"};
  rec = ojson::parse(BuildCrashRecord(f, "scan", CrashConfig{"", "", "1", "qz"}));
  auto& st = rec["details"]["error"]["stackTrace"];
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0]["fileName"], "/usr/bin/qz");
  EXPECT_EQ(st[0]["methodName"], "qz::NScan::Scan()");
  EXPECT_EQ(st[0]["className"], "qz::NScan");
  // A frame with no symbol uses its bracketed address as methodName and has no className.
  EXPECT_EQ(st[1]["methodName"], "0x401234");
  EXPECT_FALSE(st[1].contains("className"));
}
