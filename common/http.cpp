// The HTTP/HTTPS client over cpp-httplib (single header, fetched at build time).
#include "common/http.h"

#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_NO_DEFAULT_USER_AGENT
#include "httplib.h"

namespace qz::http {

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  // strcasecmp ignores ASCII case, so "Content-Type" and "content-type" are one key of Headers.
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Response::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

namespace {

bool isFile(const std::string& p) {
  struct stat st {};
  // stat follows links, so a link to a bundle counts; an empty path is rejected before stat is
  // called.
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool isDir(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SIGPIPE would kill the process when a peer closes a connection while we
// write. Block it on this thread for the request and swallow one raised by
// the request, without touching the process-wide disposition.
class SigpipeGuard {
 public:
  // Notes whether a SIGPIPE was already pending, so the destructor only takes away one raised
  // during the request.
  SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    // old_ keeps the previous mask for the destructor to restore.
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~SigpipeGuard() {
    // A SIGPIPE raised while blocked stays pending; sigtimedwait with a zero time-out takes it off
    // the queue without waiting, before restoring the old mask could deliver it.
    if (!wasPending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGPIPE);
        timespec zero{0, 0};
        sigtimedwait(&only, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_{};
  bool wasPending_ = false;
};

struct ParsedUrl {
  std::string origin;  // scheme://host[:port]
  std::string target;  // /path?query (at least "/")
};

Result<ParsedUrl> parseUrl(const std::string& url) {
  // Accepts http or https in any case, a bracketed IPv6 literal or a host without ':', '/', '?',
  // '#', brackets, '@' or white space, an optional port of up to five digits, a path or query, and
  // a fragment that is dropped.
  static const std::regex re(R"(^(https?)://(\[[0-9A-Fa-f:.]+\]|[^:/?#\[\]@\s]+)(:[0-9]{1,5})?([/?][^\s#]*)?(#.*)?$)",
                             std::regex::icase);
  std::smatch m;
  if (!std::regex_match(url, m, re)) return Error::New("invalid URL: " + url);
  std::string scheme = m[1].str();
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string host = m[2].str();
  std::string port = m[3].str();
  // The regex allows any five digits, so a port such as 70000 passes it; this check refuses it.
  if (!port.empty() && std::stoi(port.substr(1)) > 65535) return Error::New("invalid URL port: " + url);
  std::string target = m[4].str();
  if (target.empty()) target = "/";
  if (target[0] == '?') target = "/" + target;
  return ParsedUrl{scheme + "://" + host + port, target};
}

std::string errorText(httplib::Error e, const std::string& url) {
  switch (e) {
    case httplib::Error::Connection:
      return "connect to " + url + " failed";
    case httplib::Error::SSLConnection:
      return "TLS connection to " + url + " failed";
    case httplib::Error::SSLServerVerification:
      return "TLS certificate of " + url + " could not be verified";
    case httplib::Error::SSLLoadingCerts:
      return "TLS: no usable CA certificates for " + url;
    case httplib::Error::Canceled:
      return "request to " + url + " timed out or its answer was too large";
    case httplib::Error::Read:
      return "read from " + url + " failed or timed out";
    case httplib::Error::Write:
      return "write to " + url + " failed or timed out";
    case httplib::Error::ExceedRedirectCount:
      return "too many redirects from " + url;
    default:
      return "request to " + url + " failed: " + httplib::to_string(e);
  }
}

}  // namespace

std::pair<std::string, std::string> FindCaBundle() {
  // Each variable is used only when it names an existing file or folder; otherwise the search goes
  // on.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && isFile(f)) return {f, ""};
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && isDir(d)) return {"", d};
  static const char* const kFiles[] = {
      "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
      "/etc/pki/tls/certs/ca-bundle.crt",                   // RHEL, CentOS, Fedora
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7+, CentOS 7+
      "/etc/ssl/ca-bundle.pem",                             // SUSE, openSUSE
      "/var/lib/ca-certificates/ca-bundle.pem",             // SUSE (newer)
      "/etc/ssl/cert.pem",                                  // Alpine, macOS-like layouts
      "/etc/pki/tls/cacert.pem",                            // OpenELEC
      "/usr/local/share/certs/ca-root-nss.crt",             // FreeBSD-like layouts
  };
  // The first existing bundle file wins, ahead of any folder.
  for (const char* f : kFiles) {
    if (isFile(f)) return {f, ""};
  }
  static const char* const kDirs[] = {"/etc/ssl/certs", "/etc/pki/tls/certs", "/system/etc/security/cacerts"};
  for (const char* d : kDirs) {
    if (isDir(d)) return {"", d};
  }
  return {"", ""};
}

std::string QueryEscape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first: a space becomes "%20" and '&' becomes "%26".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Response Do(const Request& req) {
  Response out;
  auto parsed = parseUrl(req.url);
  if (!parsed.ok()) {
    out.err = parsed.err;
    return out;
  }
  // SIGPIPE stays blocked on this thread until Do returns, covering the whole send.
  SigpipeGuard sigpipe;

  httplib::Client cli(parsed.value.origin);
  if (!cli.is_valid()) {
    out.err = Error::New("invalid URL: " + req.url);
    return out;
  }
  // A zero or negative timeout falls back to 10 seconds; the same value bounds connecting, each
  // read and write, and the body deadline below.
  const auto timeout = req.timeout.count() > 0 ? req.timeout : std::chrono::milliseconds(10000);
  cli.set_connection_timeout(timeout);
  cli.set_read_timeout(timeout);
  cli.set_write_timeout(timeout);
  // Keep-alive is off, so each call uses its own connection.
  cli.set_keep_alive(false);
  cli.set_follow_location(req.follow_redirects);
  if (parsed.value.origin.rfind("https", 0) == 0) {
    auto [file, dir] = FindCaBundle();
    cli.set_ca_cert_path(file, dir);
    cli.enable_server_certificate_verification(true);
  }

  httplib::Request hr;
  hr.method = req.method;
  hr.path = parsed.value.target;
  for (const auto& [k, v] : req.headers) hr.headers.emplace(k, v);
  // The body goes through a content provider so that the library adds no
  // Content-Type of its own: the caller's headers are sent as given.
  const std::string& body = req.body;
  if (!body.empty()) {
    hr.content_length_ = body.size();
    // The provider reads body by reference, which stays valid because req outlives cli.send; n is
    // clamped so a piece never reads past the end.
    hr.content_provider_ = [&body](size_t offset, size_t length, httplib::DataSink& sink) {
      size_t n = std::min(length, body.size() - offset);
      return sink.write(body.data() + offset, n);
    };
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool tooLarge = false;
  // Returning false stops the transfer when the body would exceed max_body, marking tooLarge, or
  // when the deadline has passed, so a slow trickle cannot stretch the call past the timeout.
  hr.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (out.body.size() + n > req.max_body) {
      tooLarge = true;
      return false;
    }
    out.body.append(data, n);
    return std::chrono::steady_clock::now() < deadline;
  };

  httplib::Response hres;
  httplib::Error herr = httplib::Error::Success;
  bool ok = cli.send(hr, hres, herr);
  // On failure the status and any partial body are cleared, so a caller gets a whole answer or
  // none; the size limit gets its own message.
  if (!ok || herr != httplib::Error::Success) {
    out.err = Error::New(tooLarge ? "answer from " + req.url + " exceeds " + std::to_string(req.max_body) + " bytes"
                                  : errorText(herr, req.url));
    out.status = 0;
    out.body.clear();
    return out;
  }
  out.status = hres.status;
  // The answer's headers are copied into the case-insensitive map.
  for (const auto& [k, v] : hres.headers) out.headers.emplace(k, v);
  return out;
}

Response Get(const std::string& url, const Headers& headers, std::chrono::milliseconds timeout) {
  Request r;
  r.method = "GET";
  r.url = url;
  r.headers = headers;
  r.timeout = timeout;
  return Do(r);
}

Response Post(const std::string& url, std::string body, const Headers& headers, std::chrono::milliseconds timeout) {
  Request r;
  r.method = "POST";
  r.url = url;
  r.headers = headers;
  r.body = std::move(body);
  r.timeout = timeout;
  return Do(r);
}

}  // namespace qz::http
