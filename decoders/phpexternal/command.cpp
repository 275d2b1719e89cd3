#include "decoders/phpexternal/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file.h"

extern char** environ;

namespace qz {
namespace {

using Clock = std::chrono::steady_clock;

// How often a running program's context is looked at when nothing happens.
constexpr auto kPollSlice = std::chrono::milliseconds(25);

using Fd = UniqueFd;

Error makePipe(Fd& r, Fd& w) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return ErrnoError("pipe", errno);
  r.Reset(p[0]);
  w.Reset(p[1]);
  return Error();
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes to a pipe whose reader may be gone without raising SIGPIPE in this
// process: the signal is blocked for this thread and a pending one consumed.
ssize_t writeNoSigpipe(int fd, const char* p, size_t n) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigset_t pending;
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  ssize_t k = ::write(fd, p, n);
  int saved = errno;
  if (k < 0 && saved == EPIPE && !wasPending) {
    struct timespec zero = {0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return k;
}

std::string waitStatusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = sig == SIGKILL ? "killed" : strsignal(sig);
    return std::string("signal: ") + (name ? name : std::to_string(sig).c_str());
  }
  return "exit status unknown";
}

}  // namespace

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

namespace {

// One run of a program: its three pipes, its process, and the state of the
// exchange. Spawn starts it, Pump moves the bytes until both output streams
// end (or the drain grace after its exit passes), Reap collects its status.
class ChildRun {
 public:
  ChildRun(const ContextPtr& ctx, Reader* in, Writer& out) : ctx_(ctx), in_(in), out_(out) {}
  Error Spawn(const std::vector<std::string>& argv);
  void Pump(std::chrono::milliseconds drainGrace);
  Error Reap();

 private:
  void kill() {
    ::kill(pid_, SIGKILL);
    killed_ = true;
  }
  // Reads what a stream has; its bytes go to the output when `keep`.
  void drain(Fd& fd, bool keep);
  // Hands the program as much of the input as it takes now.
  void feed();
  std::chrono::milliseconds pollSlice() const;

  const ContextPtr& ctx_;
  Reader* in_;
  Writer& out_;
  Fd inR_, inW_, outR_, outW_, errR_, errW_;
  pid_t pid_ = -1;
  Error writeErr_;
  bool exited_ = false, killed_ = false;
  int status_ = 0;
  Clock::time_point drainUntil_{};
  std::string pendingIn_;  // read from the input, not yet taken by the program
  size_t pendingOff_ = 0;
  bool inEnded_ = false;
  char buf_[65536];
};

Error ChildRun::Spawn(const std::vector<std::string>& argv) {
  if (in_) {
    if (Error e = makePipe(inR_, inW_)) return e;
  } else {
    inR_.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!inR_.Valid()) return ErrnoError("open /dev/null", errno);
  }
  if (Error e = makePipe(outR_, outW_)) return e;
  if (Error e = makePipe(errR_, errW_)) return e;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inR_.Get(), 0);
  posix_spawn_file_actions_adddup2(&fa, outW_.Get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errW_.Get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask, whatever this thread has.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawn(&pid_, argv[0].c_str(), &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return ErrnoError("fork/exec " + argv[0], rc);

  // The child holds its own copies now.
  inR_.Reset();
  outW_.Reset();
  errW_.Reset();
  if (inW_.Valid()) setNonBlocking(inW_.Get());
  setNonBlocking(outR_.Get());
  setNonBlocking(errR_.Get());
  return Error();
}

std::chrono::milliseconds ChildRun::pollSlice() const {
  auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kPollSlice);
  if (ctx_->HasDeadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx_->Deadline() - Clock::now());
    if (left < slice) slice = std::max(left, std::chrono::milliseconds(0));
  }
  if (exited_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil_ - Clock::now());
    if (left < slice) slice = std::max(left, std::chrono::milliseconds(0));
  }
  return slice;
}

void ChildRun::Pump(std::chrono::milliseconds drainGrace) {
  while (outR_.Valid() || errR_.Valid() || (!exited_ && inW_.Valid())) {
    if (!killed_ && !exited_ && ctx_->Done()) kill();
    if (!exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      drainUntil_ = Clock::now() + drainGrace;
      inW_.Reset();  // nobody reads it any more
    }
    if (exited_ && Clock::now() >= drainUntil_) break;

    struct pollfd fds[3];
    int nfds = 0;
    int iOut = -1, iErr = -1, iIn = -1;
    if (outR_.Valid()) fds[iOut = nfds++] = {outR_.Get(), POLLIN, 0};
    if (errR_.Valid()) fds[iErr = nfds++] = {errR_.Get(), POLLIN, 0};
    if (inW_.Valid()) fds[iIn = nfds++] = {inW_.Get(), POLLOUT, 0};
    int pr = ::poll(fds, nfds, static_cast<int>(pollSlice().count()));
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pr == 0) continue;
    if (iOut >= 0 && (fds[iOut].revents & (POLLIN | POLLHUP | POLLERR))) drain(outR_, true);
    if (iErr >= 0 && (fds[iErr].revents & (POLLIN | POLLHUP | POLLERR))) drain(errR_, false);
    if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) feed();
  }
  outR_.Reset();
  errR_.Reset();
  inW_.Reset();
}

void ChildRun::drain(Fd& fd, bool keep) {
  for (;;) {
    ssize_t k = ::read(fd.Get(), buf_, sizeof buf_);
    if (k > 0) {
      if (keep && writeErr_.ok()) {
        writeErr_ = out_.Write(buf_, static_cast<size_t>(k));
        // The output can no longer be delivered: stop the program rather
        // than let it run (and print) for nothing.
        if (!writeErr_.ok() && !exited_ && !killed_) kill();
      }
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) return;
    fd.Reset();  // end of stream or a read error
    return;
  }
}

void ChildRun::feed() {
  for (;;) {
    if (pendingOff_ == pendingIn_.size() && !inEnded_) {
      auto res = in_->Read(buf_, sizeof buf_);
      if (!res.ok() || res.value == 0) {
        inEnded_ = true;
      } else {
        pendingIn_.assign(buf_, res.value);
        pendingOff_ = 0;
      }
    }
    if (pendingOff_ == pendingIn_.size()) {
      inW_.Reset();  // all of the input was handed over: the program sees its end
      return;
    }
    ssize_t k = writeNoSigpipe(inW_.Get(), pendingIn_.data() + pendingOff_, pendingIn_.size() - pendingOff_);
    if (k > 0) {
      pendingOff_ += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) return;
    inW_.Reset();  // the program closed its input; the rest is not wanted
    return;
  }
}

Error ChildRun::Reap() {
  if (!exited_) {
    // Both streams ended but the program still runs: wait for it, watching the context.
    for (;;) {
      pid_t w = ::waitpid(pid_, &status_, killed_ ? 0 : WNOHANG);
      if (w == pid_) break;
      if (w < 0 && errno != EINTR) {
        status_ = 0;
        break;
      }
      if (!killed_ && ctx_->Done()) {
        kill();
        continue;
      }
      if (!killed_) ctx_->WaitFor(kPollSlice);
    }
  }
  if (!writeErr_.ok()) return writeErr_;
  if (!(WIFEXITED(status_) && WEXITSTATUS(status_) == 0)) return Error::New(waitStatusText(status_));
  return Error();
}

}  // namespace

Error RunCommand(const ContextPtr& ctx, const std::vector<std::string>& argv, Reader* in, Writer& out,
                 std::chrono::milliseconds drainGrace) {
  if (argv.empty()) return Error::New("exec: no command");
  if (Error e = ctx->Err()) return e;
  ChildRun run(ctx, in, out);
  if (Error e = run.Spawn(argv)) return e;
  run.Pump(drainGrace);
  return run.Reap();
}

}  // namespace qz
