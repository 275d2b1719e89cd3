/*
 * Implements the cloud verdict client: the device identity from interfaces, CPU family, host name
 * and address, joining of URLs, JSON encoding and strictly typed decoding of the service's
 * messages, and the Cloud methods that send them. Signed requests build a query of mid, uid, time
 * and an MD5 over the uncompressed body, then post the gzipped body with the instance's time-out.
 * Answers are sorted by status: a 2xx body decodes as the expected type, a 204 has no body, and
 * any other status is read as a common status/message answer whose message becomes the error.
 */
#include "cloud/api.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "build_settings.h"
#include "common/crypto.h"
#include "common/file.h"
#include "common/http.h"
#include "common/json_util.h"

namespace qz {

std::string ApiEndpoint() {
  // A variable set to an empty string still wins over the build setting and yields an empty
  // endpoint.
  if (const char* e = std::getenv("QZ_API_ENDPOINT")) return e;
  return settings::kApiEndpoint;
}

std::string GenSignature(const std::string& constant, const std::string& mid, const std::string& t,
                         const std::string& uid, const std::string& body) {
  // The fields are joined with no separators, so their boundaries are not part of the signed text.
  return Md5Hex(constant + mid + t + uid + body);
}

namespace cloud {

std::string ComputeDeviceMID(IfaceStats ifaces, const std::string& cpuFamily, const std::string& hostName,
                             const std::string& hostAddr) {
  // The list is taken by value and sorted by name, so the identity does not depend on the order in
  // which interfaces are reported.
  std::sort(ifaces.begin(), ifaces.end(), [](const IfaceStat& a, const IfaceStat& b) { return a.name < b.name; });
  // The search is unanchored: any name containing one of these, such as "wlo1", is skipped.
  static const std::regex skip("lo|docker|veth");
  std::string hw;
  for (const auto& i : ifaces) {
    if (std::regex_search(i.name, skip)) continue;
    // Interfaces without a hardware address add nothing, and the addresses are joined without
    // separators.
    hw += i.hardwareAddr;
  }
  return Md5Hex(hw + cpuFamily + hostName + hostAddr);
}

IfaceStats ListInterfaces() {
  IfaceStats out;
  struct ifaddrs* list = nullptr;
  // On failure the list is empty, and the identity then rests only on CPU family, host name and
  // address.
  if (getifaddrs(&list) != 0) return out;
  std::set<std::string> seen;
  for (auto* a = list; a; a = a->ifa_next) {
    // getifaddrs gives one record per address family, so each name is kept once, in the order it
    // is first seen.
    if (!a->ifa_name || !seen.insert(a->ifa_name).second) continue;
    out.push_back({a->ifa_name, ""});
  }
  // Hardware addresses come with the AF_PACKET records; an all-zero address counts as none.
  for (auto* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    bool nonzero = false;
    for (int k = 0; k < ll->sll_halen; ++k) nonzero |= ll->sll_addr[k] != 0;
    if (!nonzero) continue;
    std::string text;
    char buf[4];
    // At most 8 bytes are printed. buf holds an optional colon, two hex digits and the terminator.
    // A 6-byte address gives 17 characters, for example "02:42:ac:11:00:02".
    for (int k = 0; k < ll->sll_halen && k < 8; ++k) {
      std::snprintf(buf, sizeof buf, "%s%02x", k ? ":" : "", ll->sll_addr[k]);
      text += buf;
    }
    // Every entry with this name gets the text, and a later AF_PACKET record for the same name
    // overwrites an earlier one.
    for (auto& i : out) {
      if (i.name == a->ifa_name) i.hardwareAddr = text;
    }
  }
  freeifaddrs(list);
  return out;
}

std::string CpuFamily(const std::string& cpuinfoText) {
  std::istringstream in(cpuinfoText);
  std::string line;
  bool inFirst = false;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test. The first "processor" line opens the first record, and
    // a second one ends the search, so a family is only taken from the first record.
    if (line.rfind("processor", 0) == 0) {
      if (inFirst) break;  // the first record ended without a family
      inFirst = true;
      continue;
    }
    if (line.rfind("cpu family", 0) == 0) {
      auto colon = line.find(':');
      // A "cpu family" line without a colon gives an empty family instead of searching further.
      if (colon == std::string::npos) return "";
      std::string v = line.substr(colon + 1);
      v.erase(0, v.find_first_not_of(" \t"));
      // Spaces, tabs and a trailing carriage return are trimmed: "cpu family\t: 6" gives "6".
      v.erase(v.find_last_not_of(" \t\r") + 1);
      return v;
    }
  }
  return "";
}

std::string HostAddress(const std::string& hostName) {
  if (hostName.empty()) return "";
  // An IPv4 lookup is tried first, and any family is accepted only if it fails, so an IPv4 address
  // is preferred.
  for (int family : {AF_INET, AF_UNSPEC}) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &res) != 0 || !res) continue;
    char buf[INET6_ADDRSTRLEN] = {0};
    const void* src = res->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr);
    // A failed conversion gives an empty address. Only the first result is used, and the list is
    // freed on both paths.
    std::string text = inet_ntop(res->ai_family, src, buf, sizeof buf) ? buf : "";
    freeaddrinfo(res);
    return text;
  }
  return "";
}

std::string ResolveReference(const std::string& base, const std::string& rel) {
  // base = scheme://authority[path][?query][#fragment]
  auto schemeEnd = base.find("://");
  size_t pathStart = schemeEnd == std::string::npos ? 0 : base.find_first_of("/?#", schemeEnd + 3);
  // With nothing after the authority, the reference is appended after a slash.
  if (pathStart == std::string::npos) return base + "/" + rel;
  std::string origin = base.substr(0, pathStart);
  std::string path = base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return origin + "/" + rel;
  return origin + path.substr(0, path.rfind('/') + 1) + rel;
}

std::string EncodeScanItems(const std::vector<ScanReqItem>& items) {
  ojson arr = ojson::array();
  for (const auto& it : items) {
    ojson o;
    o["index"] = it.index;
    // Only name and ssdeep are left out when empty. Every other member is always written, even
    // when it is empty or zero.
    if (!it.name.empty()) o["name"] = it.name;
    o["md5"] = it.md5;
    o["size"] = it.size;
    if (!it.ssdeep.empty()) o["ssdeep"] = it.ssdeep;
    o["result"] = it.result;
    o["rule"] = it.rule;
    arr.push_back(std::move(o));
  }
  return JsonDump(arr);
}

namespace {
// Reads a member the way the service's answers are read: absent or null keeps
// the default, a value of the wrong type is a decoding error.
// An integer member must be a whole number in the range of its field: a
// fraction, an exponent form or a value out of range is a decoding error, not
// a silent (for floating-point values, undefined) conversion.
template <class T>
bool readMember(const ojson& o, const char* key, T& out, std::string& err) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  try {
    if constexpr (std::is_integral_v<T>) {
      if (!it->is_number_integer()) throw std::invalid_argument("not a whole number");
      // Unsigned and signed storage are checked separately so that neither a large uint64 nor a
      // negative value wraps in the cast. For example, 300 read into a uint8_t field throws
      // out_of_range.
      if (it->is_number_unsigned()) {
        const uint64_t v = it->template get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) throw std::out_of_range("too large");
        out = static_cast<T>(v);
      } else {
        const int64_t v = it->template get<int64_t>();
        // For an unsigned T, min() is 0, so a negative value is rejected here.
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<int64_t>(std::numeric_limits<T>::max()))
          throw std::out_of_range("out of range");
        out = static_cast<T>(v);
      }
    } else {
      // Other field types use the library's conversion, and a type mismatch throws into the catch
      // below.
      out = it->template get<T>();
    }
    return true;
  } catch (const std::exception&) {
    // Only the key is reported; the caught exception's own text is dropped.
    err = std::string("json: cannot read \"") + key + "\"";
    return false;
  }
}

Result<ojson> parseJson(const std::string& body) {
  // Parsing does not throw: invalid JSON gives a discarded value instead.
  auto j = ojson::parse(body, nullptr, false);
  if (j.is_discarded()) return Error::New("invalid JSON in the service's answer");
  return j;
}

}  // namespace

Result<CommonResponse> DecodeCommonResp(const std::string& body) {
  auto j = parseJson(body);
  if (!j.ok()) return j.err;
  CommonResponse r;
  std::string err;
  // err stays empty when the top level is not an object, which selects the generic message.
  // Otherwise it names the key that failed, and reading stops at the first failing member.
  if (!j.value.is_object() || !readMember(j.value, "status", r.status, err) ||
      !readMember(j.value, "message", r.message, err))
    return Error::New(err.empty() ? "json: answer is not an object" : err);
  return r;
}

Result<Md5ListResp> DecodeMd5ListResp(const std::string& body) {
  auto j = parseJson(body);
  if (!j.ok()) return j.err;
  Md5ListResp r;
  std::string err;
  if (!j.value.is_object() || !readMember(j.value, "b", r.b, err) || !readMember(j.value, "w", r.w, err) ||
      !readMember(j.value, "g", r.g, err) || !readMember(j.value, "n", r.n, err))
    return Error::New(err.empty() ? "json: answer is not an object" : err);
  return r;
}

Result<std::string> DecodeVersionResp(const std::string& body) {
  auto j = parseJson(body);
  if (!j.ok()) return j.err;
  std::string app, err;
  if (!j.value.is_object() || !readMember(j.value, "app", app, err))
    return Error::New(err.empty() ? "json: version answer is not an object" : err);
  return app;
}

Result<std::vector<ScanRespItem>> DecodeScanResp(const std::string& body) {
  auto j = parseJson(body);
  if (!j.ok()) return j.err;
  std::vector<ScanRespItem> out;
  // A JSON null answer counts as an empty list, not as an error.
  if (j.value.is_null()) return out;
  if (!j.value.is_array()) return Error::New("json: scan answer is not an array");
  std::string err;
  // One bad item fails the whole answer, and the items read before it are discarded.
  for (const auto& o : j.value) {
    ScanRespItem it;
    if (!o.is_object() || !readMember(o, "index", it.index, err) || !readMember(o, "md5", it.md5, err) ||
        !readMember(o, "result", it.result, err) || !readMember(o, "catagory", it.catagory, err) ||
        !readMember(o, "lang", it.lang, err) || !readMember(o, "rule", it.rule, err))
      return Error::New(err.empty() ? "json: scan answer item is not an object" : err);
    out.push_back(std::move(it));
  }
  return out;
}

std::string EncodeEvent(const Event& ev) {
  ojson o;
  o["version"] = ev.version;
  o["data"] = ev.data;
  o["event"] = ev.event;
  return JsonDump(o);
}

}  // namespace cloud

std::string GetDeviceMID() {
  static std::once_flag once;
  static std::string mid;
  // Concurrent first callers wait for a single computation, and later calls return the stored
  // value. If the lambda throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] {
    std::string cpuinfo;
    {
      std::ifstream f("/proc/cpuinfo");
      std::stringstream ss;
      ss << f.rdbuf();
      cpuinfo = ss.str();
    }
    char host[256] = {0};
    // One byte less than the buffer is passed, so the zeroed last byte always ends a truncated
    // name. On failure both the host name and the host address are empty.
    std::string hostName = gethostname(host, sizeof host - 1) == 0 ? host : "";
    mid = cloud::ComputeDeviceMID(cloud::ListInterfaces(), cloud::CpuFamily(cpuinfo), hostName,
                                  cloud::HostAddress(hostName));
  });
  return mid;
}

std::unique_ptr<Reader> gzipBytes(std::string_view data) {
  return std::make_unique<StringReader>(GzipCompress(data, 6));
}

using namespace cloud;

// The cache argument is dropped. The device identity is fetched at construction, so the first
// Cloud built pays for computing it.
Cloud::Cloud(std::string, std::string domain) : domain_(std::move(domain)), mid_(GetDeviceMID()) {}

std::shared_ptr<Cloud> NewCloudApi(const std::string& cache, const std::string& api) {
  return std::make_shared<Cloud>(cache, api);
}

namespace {
Error notConfigured() {
  // The Error is built once, and each call returns a copy.
  static const Error e = Error::New("cloud service not configured");
  return e;
}
std::string nowSeconds() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}
}  // namespace

// The time is read once and used in both the query and the signature. tOut lets a caller learn
// that time.
std::string Cloud::signedQuery(const char* constant, const std::string& body, std::string* tOut) const {
  std::string t = nowSeconds();
  if (tOut) *tOut = t;
  return "mid=" + mid_ + "&uid=" + uid_ + "&t=" + t + "&hash=" + GenSignature(constant, mid_, t, uid_, body);
}

Result<Cloud::Answer> Cloud::post(const std::string& url, const std::string& plainBody) {
  http::Request req;
  req.method = "POST";
  req.url = url;
  req.headers.emplace("Content-Encoding", "gzip");
  // The header is set for every request because the body is always gzipped, at level 6.
  req.body = GzipCompress(plainBody, 6);
  req.timeout = timeout_;
  auto res = http::Do(req);
  if (!res.ok()) return res.err;
  // Any HTTP status counts as success at this level; the callers interpret it.
  return Answer{res.status, std::move(res.body)};
}

Result<std::string> Cloud::GetServerStatus() {
  if (domain_.empty()) return notConfigured();
  http::Request req;
  req.url = ResolveReference(domain_, "v2/version?mid=" + mid_);
  req.timeout = timeout_;
  auto res = http::Do(req);
  if (!res.ok()) return res.err;
  // A non-2xx or a 204 answer gives an empty version string, not an error.
  if (res.status < 200 || res.status > 299 || res.status == 204) return std::string();
  return DecodeVersionResp(res.body);
}

Result<std::vector<ScanRespItem>> Cloud::Scan(const std::vector<ScanReqItem>& items) {
  if (domain_.empty()) return notConfigured();
  std::string body = EncodeScanItems(items);
  // The signature covers the JSON body before post compresses it.
  auto ans = post(domain_ + "/v2/scan?" + signedQuery(settings::kSignScan, body), body);
  if (!ans.ok()) return ans.err;
  const int st = ans.value.status;
  if (st >= 200 && st <= 299) {
    std::vector<ScanRespItem> list;
    if (st != 204) {
      auto dec = DecodeScanResp(ans.value.body);
      if (!dec.ok()) return dec.err;
      list = std::move(dec.value);
    }
    if (st == 200) return list;
    // A 2xx other than 200 is still decoded, so a malformed body is reported, but the list is then
    // discarded.
    return Error::New("");  // only 200 counts; a 2xx answer carries no message
  }
  // For other statuses the body must decode as a common answer; if it does not, that decoding
  // error is returned instead of the status.
  auto common = DecodeCommonResp(ans.value.body);
  if (!common.ok()) return common.err;
  return Error::New(common.value.message);
}

Error Cloud::DeepCheck(const std::string& path, const std::string& md5) {
  // The file is opened the scan's safe way: no link is followed in its last
  // component, and a FIFO or device put in its place is refused unread.
  ScannedFile f;
  // The file is checked before the domain, so an unreadable or oversized file fails even when no
  // service is configured.
  if (Error e = OpenScannedPath(path, f)) return e;
  // A file of exactly kDeepCheckLimit bytes passes, and the read below is bounded by the same
  // limit.
  if (f.Size() > kDeepCheckLimit) return Error::New("deepcheck size overlimit=" + std::to_string(f.Size()));
  std::string data;
  if (!ReadWhole(f.fd.Get(), static_cast<size_t>(kDeepCheckLimit), data)) {
    return Error::New("read " + path + ": short read");
  }
  f.fd.Reset();
  if (domain_.empty()) return notConfigured();

  http::Request req;
  req.method = "POST";
  // This query carries the caller's md5 as hash rather than a GenSignature value, and it is joined
  // to domain_ directly.
  req.url = domain_ + "/v2/deep?mid=" + mid_ + "&uid=" + uid_ + "&t=" + nowSeconds() + "&hash=" + md5;
  req.headers.emplace("Content-Encoding", "gzip");
  req.body = GzipCompress(data, 6);
  req.timeout = timeout_;
  auto res = http::Do(req);
  if (!res.ok()) return res.err;
  CommonResponse common;
  // The body matters only for the status and message in the error. A body that fails to decode is
  // ignored and leaves status 0 and an empty message.
  if (res.status != 204) {
    auto dec = DecodeCommonResp(res.body);
    if (dec.ok()) common = dec.value;
  }
  if (res.status == 200) return Error();
  return Error::New("http return(" + std::to_string(common.status) + "),message(" + common.message + ")");
}

Error Cloud::ReportEvent(const std::string& event, const std::string& data, const std::string& version) {
  if (domain_.empty()) return notConfigured();
  std::string body = EncodeEvent(Event{version, data, event});
  auto ans = post(ResolveReference(domain_, "v2/heartbeat?" + signedQuery(settings::kSignHeartbeat, body)), body);
  if (!ans.ok()) return ans.err;
  CommonResponse common;
  if (ans.value.status != 204) {
    auto dec = DecodeCommonResp(ans.value.body);
    // Unlike DeepCheck, a body that fails to decode is an error here, even with status 200.
    if (!dec.ok()) return dec.err;
    common = dec.value;
  }
  if (ans.value.status == 200) return Error();
  return Error::New("http return(" + std::to_string(common.status) + "),message(" + common.message + ")");
}

// Both return an empty answer without sending any request, whether or not a service is configured.
Result<Md5ListResp> Cloud::QueryBWList(const std::vector<std::string>&) { return Md5ListResp{}; }
Result<Md5ListResp> Cloud::QueryBWListFromLocal(const std::vector<std::string>&) { return Md5ListResp{}; }

Result<Md5ListResp> Cloud::QueryBWListFromCloud(const std::vector<std::string>& md5s) {
  if (domain_.empty()) return notConfigured();
  ojson o;
  o["md5s"] = md5s;
  std::string body = JsonDump(o);
  std::string t = nowSeconds();
  // The query puts t before uid, but the signature input keeps the order constant, mid, t, uid,
  // body.
  std::string q =
      "mid=" + mid_ + "&t=" + t + "&uid=" + uid_ + "&hash=" + GenSignature(settings::kSignBwlist, mid_, t, uid_, body);
  auto ans = post(ResolveReference(domain_, "v2/bwlist?" + q), body);
  if (!ans.ok()) return ans.err;
  const int st = ans.value.status;
  if (st >= 200 && st <= 299) {
    Md5ListResp r;
    if (st != 204) {
      auto dec = DecodeMd5ListResp(ans.value.body);
      if (!dec.ok()) return dec.err;
      r = std::move(dec.value);
    }
    if (st == 200) return r;
    // As in Scan, a 2xx other than 200 gives an empty-message error after the body has been
    // decoded.
    return Error::New("");
  }
  auto common = DecodeCommonResp(ans.value.body);
  if (!common.ok()) return common.err;
  return Error::New(common.value.message);
}

}  // namespace qz
