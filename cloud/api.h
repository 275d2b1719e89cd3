// The client of the cloud verdict service.
//
// Every request carries the device identity (mid) and, where signed, the MD5
// signature of a per-request constant, mid, time, user id and the JSON body.
// Bodies are gzip'd JSON; every request has a 10-second time-out and none is
// retried. An empty endpoint means "no service": every call fails at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/io.h"
#include "engine/seams.h"

namespace qz {

// The endpoint in use: QZ_API_ENDPOINT when set in the environment (an empty
// value switches the service off), else the build setting.
std::string ApiEndpoint();

// Lower-case hex MD5 of constant + mid + t + uid + body.
std::string GenSignature(const std::string& constant, const std::string& mid, const std::string& t,
                         const std::string& uid, const std::string& body);

// The device identity: 32 lower-case hex digits, computed once per process.
std::string GetDeviceMID();

namespace cloud {
// One network interface as the device identity sees it.
struct IfaceStat {
  std::string name;
  std::string hardwareAddr;  // "aa:bb:…", empty when the interface has none
};
using IfaceStats = std::vector<IfaceStat>;

// The identity from its inputs: interfaces are sorted by name and those whose
// name contains "lo", "docker" or "veth" are left out.
std::string ComputeDeviceMID(IfaceStats ifaces, const std::string& cpuFamily, const std::string& hostName,
                             const std::string& hostAddr);
// The platform's inputs.
IfaceStats ListInterfaces();
std::string CpuFamily(const std::string& cpuinfoText);  // "cpu family" of the first processor record
std::string HostAddress(const std::string& hostName);

// Resolves a relative reference against a base address (RFC 3986 merge):
// "https://h" + "v2/x?q" -> "https://h/v2/x?q".
std::string ResolveReference(const std::string& base, const std::string& rel);

// JSON (de)serialisation of the message types, as the service speaks it.
std::string EncodeScanItems(const std::vector<ScanReqItem>& items);
Result<std::vector<ScanRespItem>> DecodeScanResp(const std::string& body);
Result<Md5ListResp> DecodeMd5ListResp(const std::string& body);
Result<CommonResponse> DecodeCommonResp(const std::string& body);
// The "app" member of the version answer.
Result<std::string> DecodeVersionResp(const std::string& body);
std::string EncodeEvent(const Event& ev);
}  // namespace cloud

constexpr const char kCloudUid[] = "1000000";
constexpr int64_t kDeepCheckLimit = 2097152;

// The client. Safe to use from several threads at once.
class Cloud : public CloudAPI {
 public:
  Cloud(std::string cache, std::string domain);

  Result<std::string> GetServerStatus() override;
  Result<std::vector<cloud::ScanRespItem>> Scan(const std::vector<cloud::ScanReqItem>& items) override;
  Error DeepCheck(const std::string& path, const std::string& md5) override;
  Error ReportEvent(const std::string& event, const std::string& data, const std::string& version) override;
  Result<cloud::Md5ListResp> QueryBWList(const std::vector<std::string>& md5s) override;
  Result<cloud::Md5ListResp> QueryBWListFromCloud(const std::vector<std::string>& md5s) override;
  Result<cloud::Md5ListResp> QueryBWListFromLocal(const std::vector<std::string>& md5s) override;
  void Destroy() override {}

  const std::string& Domain() const { return domain_; }
  const std::string& Mid() const { return mid_; }

  // Time-out of every request (tests shorten it).
  void SetTimeout(std::chrono::milliseconds t) { timeout_ = t; }

 private:
  struct Answer {
    int status = 0;
    std::string body;
  };
  Result<Answer> post(const std::string& url, const std::string& plainBody);
  std::string signedQuery(const char* constant, const std::string& body, std::string* t = nullptr) const;

  std::string domain_;
  std::string uid_ = kCloudUid;
  std::string mid_;
  std::chrono::milliseconds timeout_{10000};
};

// NewCloudApi: the cache name is accepted and not used.
std::shared_ptr<Cloud> NewCloudApi(const std::string& cache, const std::string& api);

// A readable stream of the gzip compression of `data` (default level).
std::unique_ptr<Reader> gzipBytes(std::string_view data);

}  // namespace qz
