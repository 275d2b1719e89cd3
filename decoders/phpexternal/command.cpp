#include "decoders/phpexternal/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qz {
namespace {

using Clock = std::chrono::steady_clock;

// How often a running program's context is looked at when nothing happens.
constexpr auto kPollSlice = std::chrono::milliseconds(25);

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

Error makePipe(Fd& r, Fd& w) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return Error::New(std::string("pipe: ") + strerror(errno));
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

Error RunCommand(const ContextPtr& ctx, const std::vector<std::string>& argv, Reader* in, Writer& out,
                 std::chrono::milliseconds drainGrace) {
  if (argv.empty()) return Error::New("exec: no command");
  if (Error e = ctx->Err()) return e;

  Fd inR, inW, outR, outW, errR, errW;
  if (in) {
    if (Error e = makePipe(inR, inW)) return e;
  } else {
    inR.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!inR.Open()) return Error::New(std::string("open /dev/null: ") + strerror(errno));
  }
  if (Error e = makePipe(outR, outW)) return e;
  if (Error e = makePipe(errR, errW)) return e;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inR.Get(), 0);
  posix_spawn_file_actions_adddup2(&fa, outW.Get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errW.Get(), 2);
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
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::New("fork/exec " + argv[0] + ": " + strerror(rc));

  // The child holds its own copies now.
  inR.Reset();
  outW.Reset();
  errW.Reset();
  if (inW.Open()) setNonBlocking(inW.Get());
  setNonBlocking(outR.Get());
  setNonBlocking(errR.Get());

  Error writeErr;
  bool exited = false, killed = false;
  int status = 0;
  Clock::time_point drainUntil{};
  std::string pendingIn;  // read from `in`, not yet taken by the program
  size_t pendingOff = 0;
  bool inEnded = false;
  char buf[65536];

  while (outR.Open() || errR.Open() || (!exited && inW.Open())) {
    if (!killed && !exited && ctx->Done()) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (!exited) {
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        exited = true;
        drainUntil = Clock::now() + drainGrace;
        inW.Reset();  // nobody reads it any more
      }
    }
    if (exited && Clock::now() >= drainUntil) break;

    struct pollfd fds[3];
    int nfds = 0;
    int iOut = -1, iErr = -1, iIn = -1;
    if (outR.Open()) fds[iOut = nfds++] = {outR.Get(), POLLIN, 0};
    if (errR.Open()) fds[iErr = nfds++] = {errR.Get(), POLLIN, 0};
    if (inW.Open()) fds[iIn = nfds++] = {inW.Get(), POLLOUT, 0};
    auto slice = kPollSlice;
    if (ctx->HasDeadline()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx->Deadline() - Clock::now());
      if (left < slice) slice = std::max(left, std::chrono::milliseconds(0));
    }
    if (exited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil - Clock::now());
      if (left < slice) slice = std::max(left, std::chrono::milliseconds(0));
    }
    int pr = ::poll(fds, nfds, static_cast<int>(slice.count()));
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pr == 0) continue;

    auto drain = [&](Fd& fd, bool keep) {
      for (;;) {
        ssize_t k = ::read(fd.Get(), buf, sizeof buf);
        if (k > 0) {
          if (keep && writeErr.ok()) {
            writeErr = out.Write(buf, static_cast<size_t>(k));
            // The output can no longer be delivered: stop the program rather
            // than let it run (and print) for nothing.
            if (!writeErr.ok() && !exited && !killed) {
              ::kill(pid, SIGKILL);
              killed = true;
            }
          }
          continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) return;
        fd.Reset();  // end of stream or a read error
        return;
      }
    };
    if (iOut >= 0 && (fds[iOut].revents & (POLLIN | POLLHUP | POLLERR))) drain(outR, true);
    if (iErr >= 0 && (fds[iErr].revents & (POLLIN | POLLHUP | POLLERR))) drain(errR, false);
    if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
      for (;;) {
        if (pendingOff == pendingIn.size() && !inEnded) {
          auto res = in->Read(buf, sizeof buf);
          if (!res.ok() || res.value == 0) {
            inEnded = true;
          } else {
            pendingIn.assign(buf, res.value);
            pendingOff = 0;
          }
        }
        if (pendingOff == pendingIn.size()) {
          inW.Reset();  // all of the input was handed over: the program sees its end
          break;
        }
        ssize_t k = writeNoSigpipe(inW.Get(), pendingIn.data() + pendingOff, pendingIn.size() - pendingOff);
        if (k > 0) {
          pendingOff += static_cast<size_t>(k);
          continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) break;
        inW.Reset();  // the program closed its input; the rest is not wanted
        break;
      }
    }
  }

  outR.Reset();
  errR.Reset();
  inW.Reset();
  if (!exited) {
    // Both streams ended but the program still runs: wait for it, watching the context.
    for (;;) {
      pid_t w = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
      if (w == pid) break;
      if (w < 0 && errno != EINTR) {
        status = 0;
        break;
      }
      if (!killed && ctx->Done()) {
        ::kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      if (!killed) ctx->WaitFor(kPollSlice);
    }
  }
  if (!writeErr.ok()) return writeErr;
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return Error::New(waitStatusText(status));
  return Error();
}

}  // namespace qz
