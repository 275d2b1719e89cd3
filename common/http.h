// A small blocking HTTP/HTTPS client for qz's remote services.
//
// One call makes one request on a fresh connection and returns when the
// answer has been read in full, the time-out has passed, or the connection
// failed. HTTPS always verifies the peer's certificate and host name; the
// trusted authorities come from SSL_CERT_FILE / SSL_CERT_DIR when set, else
// from the first CA bundle found at the usual places of the common Linux
// distributions (so a fully static executable works anywhere).
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"

namespace qz::http {

// Header names compare case-insensitively.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseLess>;

struct Request {
  std::string method = "GET";                // "GET" or "POST" (any token is sent as given)
  std::string url;                           // http://host[:port]/path?query or https://…
  Headers headers;                           // sent as given; Content-Length is added for a body
  std::string body;                          // sent when non-empty or when method is POST
  std::chrono::milliseconds timeout{10000};  // whole request: connect, send and read
  bool follow_redirects = false;             // up to 5 hops when true
  size_t max_body = 256u << 20;              // answers beyond this size fail
};

struct Response {
  int status = 0;  // 0 when no answer arrived
  Headers headers;
  std::string body;
  Error err;  // transport failure (connect, TLS, time-out, bad URL); empty on success

  bool ok() const { return err.ok(); }
  // First value of a header, "" when absent.
  std::string Header(const std::string& name) const;
};

// Sends one request. A status other than 2xx is not an error: `err` describes
// only transport failures; check `status` as well.
Response Do(const Request& req);

// Shorthands.
Response Get(const std::string& url, const Headers& headers = {},
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
Response Post(const std::string& url, std::string body, const Headers& headers = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The CA bundle file (or directory) used for HTTPS: SSL_CERT_FILE, SSL_CERT_DIR,
// then the distribution paths. Empty pair when none was found. `first` is the
// file, `second` the directory; at most one of them is set.
std::pair<std::string, std::string> FindCaBundle();

// Percent-encodes a text for a URL query value (RFC 3986 unreserved kept).
std::string QueryEscape(const std::string& s);

}  // namespace qz::http
