// The deep-decode worker that a process started with -stdin becomes.
#include "app/commands.h"
#include "decoders/phpdeep/worker.h"

namespace qz {

// Serves requests on standard input until it closes; the process then exits with status 0.
void RunDeepDecodeWorker(const ContextPtr&) { (void)RunPhpDeepWorker(); }

}  // namespace qz
