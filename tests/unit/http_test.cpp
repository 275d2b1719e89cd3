// qz-test-libs: qz_common
#include "common/http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "common/crypto.h"
#include "tests/fake_cloud/fake_cloud.h"

using namespace qz;
using qz::testing::FakeCloud;

namespace {

TEST(Http, RoundTripOverHttpsSendsHeadersAndBodyAsGiven) {
  FakeCloud svc;
  // /echo answers 201 with a JSON body.
  svc.SetPath("/echo", 201, "{\"ok\":1}");

  http::Request req;
  req.method = "POST";
  // The query goes out as written, escapes included.
  req.url = svc.Url() + "/echo?a=1&b=x%20y";
  req.headers.emplace("X-Qz-Test", "yes");
  req.headers.emplace("Content-Encoding", "identity");
  // Eight bytes holding a NUL and a 0xff byte, so the body must be sent by length, not as a C
  // string.
  req.body = std::string("bin\0ary\xff", 8);
  auto res = http::Do(req);
  ASSERT_TRUE(res.ok()) << res.err.Text();
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.body, "{\"ok\":1}");
  // Header lookup ignores case.
  EXPECT_EQ(res.Header("content-type"), "application/json");  // names compare without case

  // The fake records each request, with header names in lower case.
  auto recs = svc.RequestsTo("/echo");
  ASSERT_EQ(recs.size(), 1u);
  auto& r = recs[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["query"], "a=1&b=x%20y");
  EXPECT_EQ(r["headers"]["x-qz-test"], "yes");
  EXPECT_EQ(r["headers"]["content-length"], "8");
  EXPECT_EQ(r["body_md5"], Md5Hex(req.body));
  // The client adds no Content-Type of its own.
  EXPECT_FALSE(r["headers"].contains("content-type"));

  auto get = http::Get(svc.Url() + "/missing");
  ASSERT_TRUE(get.ok());
  // ok() reports only transport errors, so a 404 still counts as an answer.
  EXPECT_EQ(get.status, 404);  // an error status is an answer, not a transport error
}

TEST(Http, PlainHttpWorks) {
  // false gives plain HTTP.
  FakeCloud svc(false);
  auto res = http::Get(svc.Url() + "/v2/version");
  ASSERT_TRUE(res.ok()) << res.err.Text();
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("fake-1.0"), std::string::npos);
}

TEST(Http, CertificateIsVerified) {
  const std::string certs = qz::testing::TestCertDir();
  struct Case {
    const char* serverCert;
    const char* trusted;
    bool ok;
  } cases[] = {
      {"server", "ca.pem", true},
      {"server", "rogue-ca.pem", false},  // unknown authority
      {"other", "ca.pem", false},         // valid chain, wrong host name
  };
  for (const auto& c : cases) {
    FakeCloud svc(true, c.serverCert);
    // SSL_CERT_FILE sets the authority the client trusts for this request.
    setenv("SSL_CERT_FILE", (certs + "/" + c.trusted).c_str(), 1);
    auto res = http::Get(svc.Url() + "/v2/version");
    EXPECT_EQ(res.ok(), c.ok) << c.serverCert << " trusted by " << c.trusted << ": " << res.err.Text();
    if (!c.ok) {
      // Status 0 means no response arrived.
      EXPECT_EQ(res.status, 0);
      // The fake saw nothing, so verification failed before the request was sent.
      EXPECT_TRUE(svc.RequestsTo("/v2/version").empty()) << "request sent over an unverified connection";
    }
  }
}

TEST(Http, HangingAbsentAndOversizedServicesFailWithoutHanging) {
  FakeCloud svc;
  svc.SetPath("/slow", 200, "{}", 30);
  auto start = std::chrono::steady_clock::now();
  // The 500 ms limit must end the call long before the slow path answers.
  auto res = http::Get(svc.Url() + "/slow", {}, std::chrono::milliseconds(500));
  EXPECT_FALSE(res.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // Nothing listens on UnusedPort, so connecting fails and no status arrives.
  auto absent = http::Get("https://127.0.0.1:" + std::to_string(qz::testing::UnusedPort()) + "/v2/version");
  EXPECT_FALSE(absent.ok());
  EXPECT_EQ(absent.status, 0);

  svc.SetPath("/big", 200, std::string(4096, 'x'));
  http::Request req;
  req.url = svc.Url() + "/big";
  // A cap of 1000 bytes against a 4096-byte body fails the request and leaves body empty.
  req.max_body = 1000;
  auto big = http::Do(req);
  EXPECT_FALSE(big.ok());
  EXPECT_TRUE(big.body.empty());
}

TEST(Http, MalformedUrlsFailAtOnce) {
  for (const char* url : {"", "ftp://127.0.0.1/x", "127.0.0.1/x", "https://", "https://:80/", "http://h:99999/",
                          "https://a b/", "https://[::1/"}) {
    auto res = http::Get(url);
    EXPECT_FALSE(res.ok()) << url;
    // Each malformed URL is refused with an "invalid URL" error.
    EXPECT_NE(res.err.Text().find("invalid URL"), std::string::npos) << url << ": " << res.err.Text();
  }
}

TEST(Http, CaBundleSearchOrder) {
  const std::string certs = qz::testing::TestCertDir();
  setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", certs.c_str(), 1);
  // An existing SSL_CERT_FILE wins and is returned as the file, with an empty folder.
  EXPECT_EQ(http::FindCaBundle(), std::make_pair(certs + "/ca.pem", std::string()));
  setenv("SSL_CERT_FILE", (certs + "/missing.pem").c_str(), 1);  // a missing file is passed over
  // A missing file falls through to SSL_CERT_DIR, returned as the folder with an empty file.
  EXPECT_EQ(http::FindCaBundle(), std::make_pair(std::string(), certs));
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  auto sys = http::FindCaBundle();
  // The system bundle is checked only on hosts that have this file.
  if (std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt")) {
    EXPECT_EQ(sys.first, "/etc/ssl/certs/ca-certificates.crt");
  }
}

TEST(Http, QueryEscape) {
  EXPECT_EQ(http::QueryEscape("aZ09-._~"), "aZ09-._~");
  // Unreserved bytes stay; every other byte, space included, becomes % plus two uppercase hex
  // digits.
  EXPECT_EQ(http::QueryEscape("a b&c=/\xe4"), "a%20b%26c%3D%2F%E4");
}

}  // namespace
