/*
 * Lowers the scheduling of the process and reports it. EnterPoliteMode lists the process's threads
 * from /proc/self/task and, for each one, sets nice 19, the SCHED_IDLE policy and the idle I/O
 * class. PolitenessText reads the three settings back for the calling thread.
 */
#include "app/polite.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qz {
namespace {

// From the kernel's I/O priority interface (linux/ioprio.h, not in every libc).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
// The class sits above bit 13 of the priority value: idle (3) becomes 3 << 13 = 24576, with
// priority data 0.
constexpr int kIoprioClassIdle = 3;

Error sysError(const std::string& what, int err) { return Error::New(what + ": " + strerror(err)); }

std::vector<pid_t> threadIds() {
  std::vector<pid_t> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.push_back(static_cast<pid_t>(atoi(e->d_name)));
    closedir(d);
  }
  // If /proc cannot be read, the calling thread is still covered.
  if (ids.empty()) ids.push_back(static_cast<pid_t>(syscall(SYS_gettid)));
  return ids;
}

}  // namespace

Error EnterPoliteMode() {
  Error first;
  auto note = [&](Error e) {
    // Keeps the first failure but lets the loop continue, so the remaining settings and threads
    // are still applied.
    if (e && first.ok()) first = e;
  };
  // Linux keeps all three per thread: each existing thread is set, new ones inherit.
  for (pid_t tid : threadIds()) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19) != 0) note(sysError("setpriority", errno));
    sched_param sp{};
    sp.sched_priority = 0;
    if (sched_setscheduler(tid, SCHED_IDLE, &sp) != 0) note(sysError("sched_setscheduler SCHED_IDLE", errno));
    if (syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift) != 0)
      note(sysError("ioprio_set IOPRIO_CLASS_IDLE", errno));
  }
  return first;
}

std::string PolitenessText() {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  int policy = sched_getscheduler(0);
  long io = syscall(SYS_ioprio_get, kIoprioWhoProcess, 0);
  const char* pol = policy == SCHED_IDLE ? "idle" : policy == SCHED_OTHER ? "other" : "realtime";
  int ioClass = io < 0 ? -1 : static_cast<int>(io >> kIoprioClassShift);
  const char* ioText = ioClass == kIoprioClassIdle ? "idle"
                       : ioClass == 0              ? "none"
                       : ioClass == 2              ? "best-effort"
                                                   : "realtime";
  return "nice=" + std::to_string(nice) + " policy=" + pol + " io=" + ioText;
}

}  // namespace qz
