#include "app/scan_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace qz {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

Result<std::unique_ptr<FolderLock>> FolderLock::Acquire(const std::string& dir, bool& busy) {
  busy = false;
  const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + kFileName;
  // O_NOFOLLOW: a link planted in the folder must not make us create or lock
  // a file elsewhere.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::New("cannot open the lock file " + path + ": " + strerror(errno));
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int err = errno;
    std::string holder;
    if (err == EWOULDBLOCK) {
      char buf[32] = {};
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
      if (pid > 0) holder = " (process " + std::to_string(pid) + ")";
    }
    ::close(fd);
    busy = err == EWOULDBLOCK;
    if (busy) return Error::New("another scan" + holder + " is writing its results in " + (dir.empty() ? "." : dir));
    return Error::New("cannot lock " + path + ": " + strerror(err));
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The pid is only for the message of a scan turned away; the lock holds.
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

std::string SignalName(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(sig);
}

namespace {
sigset_t interruptSignals() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGTERM);
  return s;
}

// Sent to the watcher thread alone when the scan ends, so that it stops at once instead of at
// its next tick (which every run paid as up to a tenth of a second before exiting).
int wakeSignal() { return SIGRTMIN + 1; }
}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  const sigset_t s = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
  // The wake signal is blocked only while the watcher is created, so that the watcher inherits
  // the block (and takes it with sigtimedwait) while the calling thread's mask stays as it was.
  sigset_t wake, before;
  sigemptyset(&wake);
  sigaddset(&wake, wakeSignal());
  pthread_sigmask(SIG_BLOCK, &wake, &before);
  th_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

InterruptWatcher::~InterruptWatcher() {
  stop_ = true;
  if (th_.joinable()) {
    pthread_kill(th_.native_handle(), wakeSignal());
    th_.join();
  }
  // A signal that came after the scan ended is dropped, not delivered late.
  const sigset_t s = interruptSignals();
  timespec zero{0, 0};
  while (sigtimedwait(&s, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

void InterruptWatcher::run() {
  const sigset_t s = interruptSignals();
  sigset_t waitFor = s;
  sigaddset(&waitFor, wakeSignal());
  const timespec tick{0, 100 * 1000 * 1000};
  while (!stop_) {
    const int sig = sigtimedwait(&waitFor, nullptr, &tick);
    if (sig <= 0 || sig == wakeSignal()) continue;
    if (signal_.load() != 0) {
      // The second signal: the user does not want to wait for an orderly end.
      signal(sig, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
      raise(sig);
      _exit(128 + sig);
    }
    signal_ = sig;
    if (onSignal_) onSignal_(sig);
  }
}

}  // namespace qz
