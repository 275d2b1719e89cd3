// The confinement of a deep-decode worker.
//
// Deep decoding runs hostile PHP on purpose. After its interpreter has started
// and before it reads the first request, a worker calls InstallSandbox. It is
// handed each file's bytes on its request pipe and needs no file system, so:
// started as root, it moves into an empty root (a private folder removed
// while it is the root, so nothing can ever appear there) and becomes user
// and group 65534 ("nobody") with no supplementary groups, for good; where the
// kernel has Landlock, a ruleset that allows no file-system access at all
// follows (this also covers a worker started by an unprivileged scanner). On
// top: no new privileges, death with its parent, lowered resource limits, and
// a seccomp filter under which sockets, process creation, exec and every
// change to the file system fail with EPERM (the interpreter reports the
// failure and goes on). Descriptors opened before stay usable.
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
  // The empty root, the user change and the Landlock ruleset (tests of the
  // remaining steps turn them off).
  bool dropPrivileges = true;
};

// The user and group a worker started as root runs as.
inline constexpr unsigned kUnprivilegedId = 65534;

// Installs the whole sandbox; any failed step is an error and the worker must
// not serve. Irreversible for the calling process.
Error InstallSandbox(const SandboxOptions& opt);

// Sets the soft RLIMIT_CPU to the CPU time used so far plus `seconds`.
Error RefreshCpuLimit(unsigned seconds);

}  // namespace qz
