// The confinement of a deep-decode worker.
//
// Deep decoding runs hostile PHP on purpose. After its interpreter has started
// and before it reads the first request, a worker calls InstallSandbox: no new
// privileges, death with its parent, lowered resource limits, and a seccomp
// filter under which sockets, process creation, exec and every change to the
// file system fail with EPERM (the interpreter reports the failure and goes
// on), while files can still be opened for reading.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "common/error.h"

namespace qz {

struct SandboxOptions {
  // The parent the worker must still have once PR_SET_PDEATHSIG is set (0: not checked).
  pid_t expectedParent = 0;
  // RLIMIT_AS in bytes.
  uint64_t addressSpace = 2ull << 30;
  // CPU seconds allowed beyond what the process has used when a limit is set
  // (RefreshCpuLimit renews it before each request).
  unsigned cpuSeconds = 10;
};

// Installs the whole sandbox; any failed step is an error and the worker must
// not serve. Irreversible for the calling process.
Error InstallSandbox(const SandboxOptions& opt);

// Sets the soft RLIMIT_CPU to the CPU time used so far plus `seconds`.
Error RefreshCpuLimit(unsigned seconds);

}  // namespace qz
