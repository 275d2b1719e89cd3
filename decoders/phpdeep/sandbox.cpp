#include "decoders/phpdeep/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "common/unwinder.h"

// libseccomp's argument macros (SCMP_A0 ...) leave the second operand out,
// which clang reports as a missing field initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qz {

namespace {

Error sysError(const std::string& what, int err) { return Error::New(what + ": " + strerror(err)); }

Error setLimit(int resource, const char* name, rlim_t soft, rlim_t hard) {
  rlimit cur{};
  if (getrlimit(resource, &cur) != 0) return sysError(std::string("getrlimit ") + name, errno);
  // Never try to raise a hard limit (that needs privileges); only lower.
  if (cur.rlim_max != RLIM_INFINITY && (hard == RLIM_INFINITY || hard > cur.rlim_max)) hard = cur.rlim_max;
  if (soft > hard) soft = hard;
  rlimit lim{soft, hard};
  if (setrlimit(resource, &lim) != 0) return sysError(std::string("setrlimit ") + name, errno);
  return Error();
}

// Syscalls refused outright: network, process creation and exec, changes to
// the file system, and kernel facilities a decoder never needs.
const char* const kRefused[] = {
    // network
    "socket",
    "socketpair",
    "connect",
    "bind",
    "listen",
    "accept",
    "accept4",
    "sendto",
    "sendmsg",
    "sendmmsg",
    // processes and programs
    "fork",
    "vfork",
    "clone",
    "clone3",
    "execve",
    "execveat",
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "pidfd_open",
    "pidfd_getfd",
    "pidfd_send_signal",
    "tkill",
    // file-system changes
    "creat",
    "unlink",
    "unlinkat",
    "rename",
    "renameat",
    "renameat2",
    "mkdir",
    "mkdirat",
    "rmdir",
    "link",
    "linkat",
    "symlink",
    "symlinkat",
    "chmod",
    "fchmod",
    "fchmodat",
    "chown",
    "fchown",
    "lchown",
    "fchownat",
    "truncate",
    "ftruncate",
    "fallocate",
    "utime",
    "utimes",
    "futimesat",
    "utimensat",
    "mknod",
    "mknodat",
    "setxattr",
    "lsetxattr",
    "fsetxattr",
    "removexattr",
    "lremovexattr",
    "fremovexattr",
    "open_by_handle_at",
    "openat2",
    "mount",
    "umount2",
    "pivot_root",
    "chroot",
    "move_mount",
    "open_tree",
    "fsopen",
    "fsmount",
    "fsconfig",
    "fspick",
    "mount_setattr",
    "swapon",
    "swapoff",
    "quotactl",
    "acct",
    // channels that bypass the checks above, and other processes' resources
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    "unshare",
    "setns",
    "bpf",
    "perf_event_open",
    "userfaultfd",
    "shmget",
    "msgget",
    "semget",
    "mq_open",
    "mq_unlink",
    "keyctl",
    "add_key",
    "request_key",
    "fanotify_init",
    "syslog",
    "vhangup",
    "iopl",
    "ioperm",
    // the machine itself
    "reboot",
    "kexec_load",
    "kexec_file_load",
    "init_module",
    "finit_module",
    "delete_module",
    "sethostname",
    "setdomainname",
    "settimeofday",
    "clock_settime",
    "clock_adjtime",
    "adjtimex",
};

// fchmodat2 is newer than some libseccomp releases know by name.
constexpr int kNrFchmodat2 = 452;

Error installFilter() {
  scmp_filter_ctx f = seccomp_init(SCMP_ACT_ALLOW);
  if (!f) return Error::New("seccomp_init failed");
  struct guard {
    scmp_filter_ctx f;
    ~guard() { seccomp_release(f); }
  } g{f};
  // Syscalls of another ABI (i386 through int 0x80, x32) would slip past the
  // rules below: they end the process.
  if (int rc = seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS); rc < 0)
    return sysError("seccomp bad-arch action", -rc);

  const uint32_t eperm = SCMP_ACT_ERRNO(EPERM);
  for (const char* name : kRefused) {
    int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) continue;  // not a syscall of this architecture
    if (int rc = seccomp_rule_add(f, eperm, nr, 0); rc < 0) return sysError(std::string("seccomp rule ") + name, -rc);
  }
  {
    int nr = seccomp_syscall_resolve_name("fchmodat2");
    if (nr == __NR_SCMP_ERROR) nr = kNrFchmodat2;
    if (int rc = seccomp_rule_add(f, eperm, nr, 0); rc < 0) return sysError("seccomp rule fchmodat2", -rc);
  }

  // Opening for anything but reading: write access, create, truncate, append
  // (O_TMPFILE needs write access, so it is covered too).
  const unsigned long writeFlags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND};
  for (unsigned long fl : writeFlags) {
    int rc = seccomp_rule_add(f, eperm, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, fl, fl));
    if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, fl, fl));
    if (rc < 0) return sysError("seccomp open rule", -rc);
  }

  // Signals only to the worker itself (raise and abort use tgkill on it).
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  int rc = seccomp_rule_add(f, eperm, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_NE, self));
  if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_NE, self));
  if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(rt_sigqueueinfo), 1, SCMP_A0(SCMP_CMP_NE, self));
  if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(rt_tgsigqueueinfo), 1, SCMP_A0(SCMP_CMP_NE, self));
  // No typing into a terminal the worker might reach.
  if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, TIOCSTI));
  if (rc >= 0) rc = seccomp_rule_add(f, eperm, SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, TIOCLINUX));
  if (rc < 0) return sysError("seccomp rule", -rc);

  if (int rc2 = seccomp_load(f); rc2 < 0) return sysError("seccomp_load", -rc2);
  return Error();
}

// An empty root: a private folder made here, entered, and removed again while
// it is the working folder. A removed folder takes no new entries, so the
// worker's whole file system stays empty, and nothing is left behind for
// anyone to clean up. Needs CAP_SYS_CHROOT (the scanner runs as root).
Error enterEmptyRoot() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/qz-worker-root.XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    tmpl = "/tmp/qz-worker-root.XXXXXX";
    if (!mkdtemp(tmpl.data())) return sysError("mkdtemp", errno);
  }
  int fd = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int err = errno;
  struct stat st {};
  bool ours = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
  if (fd >= 0 && ours && fchdir(fd) != 0) ours = false, err = errno;
  if (fd >= 0) close(fd);
  rmdir(tmpl.c_str());
  if (fd < 0) return sysError("open " + tmpl, err);
  if (!ours) return Error::New("empty root " + tmpl + ": not the folder made for it");
  if (chroot(".") != 0) return sysError("chroot", errno);
  if (chdir("/") != 0) return sysError("chdir /", errno);
  return Error();
}

// Gives up every privilege for good: no supplementary groups, group and user
// `kUnprivilegedId` (real, effective and saved), checked afterwards.
Error dropToUnprivilegedUser() {
  const gid_t g = kUnprivilegedId;
  const uid_t u = kUnprivilegedId;
  if (setgroups(0, nullptr) != 0) return sysError("setgroups", errno);
  if (setresgid(g, g, g) != 0) return sysError("setresgid", errno);
  if (setresuid(u, u, u) != 0) return sysError("setresuid", errno);
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0 || ru != u || eu != u || su != u || rg != g ||
      eg != g || sg != g || getgroups(0, nullptr) != 0)
    return Error::New("privileges were not dropped");
  if (setresuid(0, 0, 0) == 0) return Error::New("privileges could be taken back");
  return Error();
}

// A Landlock domain that handles every file-system access the kernel knows
// and allows none: no file or folder can be opened, made or changed. Returns
// false (and no error) when the kernel has no Landlock.
Result<bool> denyFileSystem() {
  long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = (1ULL << 13) - 1;           // execute .. make symlink (ABI 1)
  if (abi >= 2) attr.handled_access_fs |= 1ULL << 13;  // refer
  if (abi >= 3) attr.handled_access_fs |= 1ULL << 14;  // truncate
  if (abi >= 5) attr.handled_access_fs |= 1ULL << 15;  // ioctl on devices
  int fd = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (fd < 0) return sysError("landlock_create_ruleset", errno);
  long rc = syscall(SYS_landlock_restrict_self, fd, 0);
  int err = errno;
  close(fd);
  if (rc != 0) return sysError("landlock_restrict_self", err);
  return true;
}

}  // namespace

Error RefreshCpuLimit(unsigned seconds) {
  rusage ru{};
  if (getrusage(RUSAGE_SELF, &ru) != 0) return sysError("getrusage", errno);
  rlim_t used = static_cast<rlim_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + 1);
  rlimit cur{};
  if (getrlimit(RLIMIT_CPU, &cur) != 0) return sysError("getrlimit RLIMIT_CPU", errno);
  rlim_t soft = used + seconds;
  if (cur.rlim_max != RLIM_INFINITY && soft > cur.rlim_max) soft = cur.rlim_max;
  rlimit lim{soft, cur.rlim_max};
  if (setrlimit(RLIMIT_CPU, &lim) != 0) return sysError("setrlimit RLIMIT_CPU", errno);
  return Error();
}

Error InstallSandbox(const SandboxOptions& opt) {
  // The filter below binds the calling thread only: no other thread may still be running.
  WaitUnwinderWarm();
  // First the steps that need root: the empty root, then the user change.
  // (A worker started by an unprivileged scanner has nothing to drop; Landlock
  // below still keeps it from the file system where the kernel has it.)
  Error noEmptyRoot;
  if (opt.dropPrivileges && geteuid() == 0) {
    noEmptyRoot = enterEmptyRoot();  // (a failure is judged once Landlock is known)
    if (Error e = dropToUnprivilegedUser()) return e;
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return sysError("PR_SET_NO_NEW_PRIVS", errno);
  // (Armed after the user change, which clears it.)
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return sysError("PR_SET_PDEATHSIG", errno);
  // The parent may have died before the signal was armed: then nobody would kill us.
  if (opt.expectedParent != 0 && getppid() != opt.expectedParent) return Error::New("parent process has gone");

  // A write beyond the file-size limit must fail, not kill the worker.
  signal(SIGXFSZ, SIG_IGN);
  if (Error e = setLimit(RLIMIT_CORE, "RLIMIT_CORE", 0, 0)) return e;
  if (Error e = setLimit(RLIMIT_FSIZE, "RLIMIT_FSIZE", 0, 0)) return e;
#if !defined(__SANITIZE_ADDRESS__)
  // (An AddressSanitizer build has reserved terabytes of shadow address space
  // already; a limit would make its next mapping fail.)
  if (Error e = setLimit(RLIMIT_AS, "RLIMIT_AS", opt.addressSpace, opt.addressSpace)) return e;
#endif
  if (Error e = setLimit(RLIMIT_NPROC, "RLIMIT_NPROC", 0, 0)) return e;
  if (Error e = RefreshCpuLimit(opt.cpuSeconds)) return e;
  if (opt.dropPrivileges) {
    auto landlock = denyFileSystem();
    if (!landlock.ok()) return landlock.err;
    // Without an empty root (no writable temporary folder, say) the worker
    // serves only where Landlock closes the file system instead.
    if (noEmptyRoot && !landlock.value) return noEmptyRoot;
  }
  return installFilter();
}

}  // namespace qz
