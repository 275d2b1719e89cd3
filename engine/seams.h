// The points where modules built outside the engine plug into a scan session.
//
// The engine does not link the cloud or decoder libraries. Whoever assembles
// the program (the scan command) hands the session factories for them; a
// factory that is missing behaves as a failed one (the session falls back).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "engine/cloud_api.h"
#include "engine/verdict.h"

namespace qz {

// Options the session passes when it asks for a cloud judger.
struct CloudJudgerOptions {
  std::string API;    // service address
  std::string Cache;  // local cache file name
  int UploadLimit = 128;
};

// A running cloud judger and its client. `judger` updates the counters of the
// ScanRpt it was made with (only from its own tasks).
struct CloudJudgerBundle {
  std::unique_ptr<Judger> judger;
  std::shared_ptr<CloudAPI> api;
};

// Makes a cloud judger bound to the session's summary, or fails (service absent
// or not answering its status request): the session then judges locally.
using CloudJudgerFactory = std::function<Result<CloudJudgerBundle>(ScanRpt& rpt, const CloudJudgerOptions& opt)>;

// Makes the external PHP decoder for the program at `path`, named `name`.
using ExternalDecoderFactory =
    std::function<std::unique_ptr<Decoder>(const std::string& path, const std::string& name)>;

// Makes and starts the deep PHP client: `workers` worker processes (raised to at
// least 1) started as copies of this executable with `args`, each request
// limited to `perRequest`. The client runs until `Destroy`.
struct DeepClientOptions {
  int workers = 0;
  std::vector<std::string> args{"-stdin"};
  std::chrono::milliseconds perRequest{3000};
};
using DeepClientFactory = std::function<std::unique_ptr<Decoder>(const DeepClientOptions& opt)>;

// Everything the program hands a session; members may be left empty.
struct SessionCollaborators {
  CloudJudgerFactory cloudJudger;
  ExternalDecoderFactory externalPhp;
  DeepClientFactory deepClient;
  // The ASP adapter: a decoder named "ASP" over the script-encoding decoder.
  std::function<std::unique_ptr<Decoder>()> aspDecoder;
};

}  // namespace qz
