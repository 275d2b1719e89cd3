// The cloud verdict service as the engine sees it: its wire records and the
// client interface. The cloud module implements the interface; the engine
// does not link it (see engine/seams.h for how it is plugged in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace qz {

// Messages of the cloud verdict service (JSON keys in comments; "omitempty"
// members are left out of the encoded object when empty). Their own namespace
// keeps short names such as Version and Event apart from the rest of qz.
namespace cloud {
struct Version {
  std::string app;  // "app"
};
struct CommonResponse {
  int32_t status = 0;   // "status"
  std::string message;  // "message"
};
struct Md5ListReq {
  std::vector<std::string> md5s;  // "md5s"
};
struct Md5ListResp {
  std::vector<std::string> b, w, g, n;  // "b" "w" "g" "n", each omitempty
};
struct ScanReqItem {
  int64_t index = 0;   // "index"
  std::string name;    // "name", omitempty
  std::string md5;     // "md5"
  int64_t size = 0;    // "size"
  std::string ssdeep;  // "ssdeep", omitempty
  std::string result;  // "result": "b", "w", "g" or ""
  std::string rule;    // "rule"
};
struct ScanRespItem {
  int64_t index = 0;     // "index"
  std::string md5;       // "md5"
  std::string result;    // "result": contains "b", "w" and/or "n"
  std::string catagory;  // "catagory"
  std::string lang;      // "lang"
  std::string rule;      // "rule"
};
struct Event {
  std::string version;  // "version"
  std::string data;     // "data"
  std::string event;    // "event"
};
}  // namespace cloud

// The cloud verdict service as the rest of the system holds it. The cloud
// module implements it; the session forwards the end-of-scan report and
// releases the client, the cloud judger uses Scan and DeepCheck.
class CloudAPI {
 public:
  virtual ~CloudAPI() = default;
  // The operations besides ReportEvent and Destroy have defaults that fail
  // (or answer empty) so that test doubles need only what they use.
  // The service's version text; fails only on transport or decoding errors.
  virtual Result<std::string> GetServerStatus() { return Error::New("cloud service not available"); }
  virtual Result<std::vector<cloud::ScanRespItem>> Scan(const std::vector<cloud::ScanReqItem>&) {
    return Error::New("cloud service not available");
  }
  // Uploads one file (at most 2 MiB) known by its MD5.
  virtual Error DeepCheck(const std::string&, const std::string&) { return Error::New("cloud service not available"); }
  virtual Error ReportEvent(const std::string& event, const std::string& data, const std::string& version) = 0;
  virtual Result<cloud::Md5ListResp> QueryBWList(const std::vector<std::string>&) { return cloud::Md5ListResp{}; }
  virtual Result<cloud::Md5ListResp> QueryBWListFromCloud(const std::vector<std::string>&) {
    return Error::New("cloud service not available");
  }
  virtual Result<cloud::Md5ListResp> QueryBWListFromLocal(const std::vector<std::string>&) {
    return cloud::Md5ListResp{};
  }
  virtual void Destroy() = 0;
};

}  // namespace qz
