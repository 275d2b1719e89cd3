// Worker entry for builds without the embedded interpreter: the worker checks
// its parent as usual and then refuses to serve, so deep decoding falls back
// to plain matching.
#include "decoders/phpdeep/worker.h"

namespace qz {

Result<std::unique_ptr<PhpDeepServer>> NewPhpDeepServer() { return Error::New("PHP engine failed to initialize"); }

int RunPhpDeepWorker() {
  svrPhpDeepSvr(NewPhpDeepServer);
  return 0;
}

}  // namespace qz
