// Worker mode of qz (-stdin): the deep-decode worker with the embedded PHP
// interpreter. The entry routine calls RunPhpDeepWorker when -stdin is given
// and exits with the status it returns.
#pragma once

#include <memory>

#include "common/error.h"
#include "decoders/phpdeep/server.h"

namespace qz {

// A server over the process's one PHP interpreter, or the interpreter's
// start-up error.
Result<std::unique_ptr<PhpDeepServer>> NewPhpDeepServer();

// Checks the parent, starts the interpreter, confines the process and serves
// requests until standard input ends or an error occurs. Returns 0.
int RunPhpDeepWorker();

}  // namespace qz
