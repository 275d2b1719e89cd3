#include "decoders/phpdeep/client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/file.h"
#include "common/log.h"
#include "decoders/phpdeep/protocol.h"

extern char** environ;

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;

// How long a fresh worker may take to report that it is ready.
constexpr auto kStartTimeout = std::chrono::seconds(10);
// Consecutive start failures without a reason after which deep decoding is given up.
constexpr int kMaxStartFailures = 3;
// Longest single wait in poll(), so that a cancelled caller is noticed soon.
constexpr int kPollSliceMs = 50;

Error sysError(const char* what, int err) { return ErrnoError(what, err); }

// Waits until `fd` is ready for `events` or the context is done. Returns the
// context's error when it is done first.
Error waitFd(int fd, short events, const ContextPtr& ctx) {
  for (;;) {
    if (Error e = ctx->Err()) return e;
    int slice = kPollSliceMs;
    if (ctx->HasDeadline()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx->Deadline() - Clock::now()).count() + 1;
      slice = static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
    }
    pollfd p{fd, events, 0};
    int k = poll(&p, 1, slice);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return sysError("poll", errno);
    if (k > 0) return Error();  // ready, or hung up / in error: the read or write tells which
  }
}

Error writeAllCtx(int fd, const char* p, size_t n, const ContextPtr& ctx) {
  while (n > 0) {
    if (Error e = waitFd(fd, POLLOUT, ctx)) return e;
    ssize_t k = write(fd, p, n);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k < 0) return sysError("write request", errno);
    p += k;
    n -= static_cast<size_t>(k);
  }
  return Error();
}

// Reads exactly n bytes, passing each piece to `sink`.
template <class Sink>
Error readExactCtx(int fd, size_t n, const ContextPtr& ctx, Sink&& sink) {
  char buf[65536];
  size_t got = 0;
  while (got < n) {
    if (Error e = waitFd(fd, POLLIN, ctx)) return e;
    ssize_t k = read(fd, buf, std::min(sizeof buf, n - got));
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k < 0) return sysError("read response", errno);
    if (k == 0) return Error::New(got == 0 ? "worker exited: EOF" : "worker exited: unexpected EOF");
    if (Error e = sink(buf, static_cast<size_t>(k))) return e;
    got += static_cast<size_t>(k);
  }
  return Error();
}

std::string selfExe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

int PhpDeepBatchFromEnv() {
  const char* v = getenv("QZ_PHPDEEP_BATCH");
  if (!v) return 0;
  errno = 0;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  if (end == v) return 0;
  return static_cast<int>(std::clamp<long>(n, INT_MIN / 2, 1024));
}

struct PhpDeepClient::request {
  std::promise<Error> result;
  ContextPtr ctx;
  uint32_t type = HDR_TYPE_SOURCE;
  std::string data;
  Writer* w = nullptr;
};

struct PhpDeepClient::worker {
  pid_t pid = -1;
  UniqueFd in;   // the worker's standard input (we write requests)
  UniqueFd out;  // the worker's standard output (we read responses)
};

PhpDeepClient::PhpDeepClient(std::chrono::milliseconds to, std::string exe, std::string lang)
    : to_(to),
      // This executable is started through the kernel's link to the running
      // image: it works whatever argument 0 was (a bare name not on PATH, a
      // relative path after a change of folder) and even after the file was
      // replaced on disk. Argument 0 of the worker is the resolved path.
      exe_(exe.empty() ? selfExe() : exe),
      execPath_(exe.empty() ? "/proc/self/exe" : std::move(exe)),
      lang_(std::move(lang)) {
  // A worker that dies leaves a broken pipe behind: writing to it must give
  // EPIPE, not end the scanner.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

PhpDeepClient::~PhpDeepClient() { Destroy(); }

std::vector<pid_t> PhpDeepClient::LiveWorkers() const {
  std::lock_guard<std::mutex> lk(mu_);
  return live_;
}

std::string PhpDeepClient::DisabledReason() const {
  std::lock_guard<std::mutex> lk(mu_);
  return disabled_;
}

Error PhpDeepClient::unavailable() const {
  return Error::New("phpdeep-client: deep decoding unavailable: " + DisabledReason());
}

void PhpDeepClient::Start(int count, std::vector<std::string> args) {
  std::lock_guard<std::mutex> lk(mu_);
  if (runner_.joinable() || reqCh_.Closed()) return;
  running_ = true;  // set before the task runs, so Destroy always waits for it
  runner_ = std::thread([this, count, args = std::move(args)]() mutable { Run(count, std::move(args)); });
}

void PhpDeepClient::Run(int count, std::vector<std::string> args) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    running_ = true;
  }
  if (count < 1) count = 1;
  std::vector<std::thread> tasks;
  for (int i = 0; i < count; i++) tasks.emplace_back([this, &args] { workerTask(args); });
  for (auto& t : tasks) t.join();
  std::lock_guard<std::mutex> lk(mu_);
  running_ = false;
  stopCv_.notify_all();
}

void PhpDeepClient::Destroy() {
  reqCh_.Close();
  std::unique_lock<std::mutex> lk(mu_);
  stopCv_.wait(lk, [&] { return !running_; });
  std::thread t = std::move(runner_);
  lk.unlock();
  if (t.joinable()) t.join();
}

Error PhpDeepClient::DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) {
  return BeginDecodeFromFile(ctx, path, w).Wait();
}

PendingDecode PhpDeepClient::BeginDecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) {
  ScannedFile f;
  std::string source;
  if (Error e = OpenScannedPath(path, f)) return PendingDecode(e);
  if (!ReadWhole(f.fd.Get(), UINT32_MAX / 2, source)) return PendingDecode(Error::New("read " + path + ": failed"));
  return BeginDecodeSource(ctx, path, std::move(source), w);
}

PendingDecode PhpDeepClient::BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string source,
                                               Writer& w) {
  return submit(ctx, HDR_TYPE_SOURCE, EncodeSourcePayload(name, source), w);
}

Error PhpDeepClient::DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) {
  std::string code;
  (void)ReadAll(r, code);  // a read error is not reported: what was read is decoded
  return submit(ctx, HDR_TYPE_CODE, std::move(code), w).Wait();
}

// Returns once a worker task has taken the request (the queue is unbuffered),
// or at once with the reason it cannot be taken.
PendingDecode PhpDeepClient::submit(const ContextPtr& ctx, uint32_t type, std::string payload, Writer& w) {
  if (disabledFlag_.load()) return PendingDecode(unavailable());
  auto req = std::make_shared<request>();
  req->ctx = ctx ? ctx : Context::Background();
  req->type = type;
  req->data = std::move(payload);
  req->w = &w;
  std::future<Error> res = req->result.get_future();
  if (!reqCh_.Push(req)) return PendingDecode(Error::New("phpdeep-client: stopped"));
  return PendingDecode(std::move(res));
}

void PhpDeepClient::noteStartFailure(const Error& e, bool permanent) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!permanent && ++startFailures_ < kMaxStartFailures) return;
  if (!disabled_.empty()) return;
  disabled_ = e.Text();
  disabledFlag_ = true;
  StdLog("[phpdeep] deep decoding disabled, PHP files are matched without decoding:", e.Text());
}

namespace {

// A pipe whose two ends close themselves; both are close-on-exec.
struct Pipe {
  UniqueFd r, w;
  Error Open() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return sysError("pipe", errno);
    r.Reset(p[0]);
    w.Reset(p[1]);
    return Error();
  }
};

}  // namespace

Error PhpDeepClient::startWorker(worker& wk, const std::vector<std::string>& args) {
  if (disabledFlag_.load()) return unavailable();
  int statusFd = -1;
  if (Error e = spawnWorker(wk, args, statusFd)) return e;
  bool permanent = false;
  Error err = awaitReady(wk, statusFd, permanent);
  if (!err) {
    std::lock_guard<std::mutex> lk(mu_);
    startFailures_ = 0;
    return Error();
  }
  killWorker(wk);
  noteStartFailure(err, permanent);
  return err;
}

Error PhpDeepClient::spawnWorker(worker& wk, const std::vector<std::string>& args, int& statusFd) {
  // Everything the child needs is prepared before fork(): between fork and
  // exec a multi-threaded process may only make async-signal-safe calls.
  std::vector<std::string> argStore{exe_};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore;
  for (char** e = environ; e && *e; e++) {
    std::string_view kv(*e);
    if (kv.starts_with(std::string(kWorkerStatusEnv) + "=")) continue;
    if (!lang_.empty() && kv.starts_with("QZ_LANG=")) continue;
    envStore.emplace_back(kv);
  }
  if (!lang_.empty()) envStore.push_back("QZ_LANG=" + lang_);
  envStore.push_back(std::string(kWorkerStatusEnv) + "=3");
  std::vector<char*> argv, envp;
  for (auto& s : argStore) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);

  Pipe inP, outP, stP;
  if (Error e = inP.Open()) return e;
  if (Error e = outP.Open()) return e;
  if (Error e = stP.Open()) return e;
  UniqueFd devnull(open("/dev/null", O_WRONLY | O_CLOEXEC));
  const int childIn = inP.r.Get(), childOut = outP.w.Get(), childSt = stP.w.Get(), childErr = devnull.Get();
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid == 0) {
    // Child: die with the thread that started us; our parent may already be gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Move the three ends above the standard descriptors first, so that the
    // dup2 calls below cannot overwrite one of them.
    int in = fcntl(childIn, F_DUPFD_CLOEXEC, 10), out = fcntl(childOut, F_DUPFD_CLOEXEC, 10),
        st = fcntl(childSt, F_DUPFD_CLOEXEC, 10), dn = childErr >= 0 ? fcntl(childErr, F_DUPFD_CLOEXEC, 10) : -1;
    if (in < 0 || out < 0 || st < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(st, 3) < 0 ||
        (dn >= 0 ? dup2(dn, 2) : 0) < 0)
      _exit(127);
    execve(execPath_.c_str(), argv.data(), envp.data());
    int err = errno;
    char msg[1 + sizeof err];
    msg[0] = 'E';
    memcpy(msg + 1, &err, sizeof err);
    (void)!write(3, msg, sizeof msg);
    _exit(127);
  }
  if (pid < 0) return sysError("start worker", errno);
  wk.pid = pid;
  wk.in = std::move(inP.w);
  wk.out = std::move(outP.r);
  fcntl(wk.in.Get(), F_SETFL, O_NONBLOCK);
  fcntl(wk.out.Get(), F_SETFL, O_NONBLOCK);
  fcntl(stP.r.Get(), F_SETFL, O_NONBLOCK);
  statusFd = stP.r.Release();
  started_++;
  std::lock_guard<std::mutex> lk(mu_);
  live_.push_back(pid);
  return Error();
}

Error PhpDeepClient::awaitReady(worker&, int statusFd, bool& permanent) {
  UniqueFd st(statusFd);
  // Wait for the worker's word on the status pipe: "R" ready, "F…" refused,
  // "E"+errno exec failed, nothing at all: it died.
  std::string status;
  auto ctx = Context::WithTimeout(Context::Background(), kStartTimeout);
  Error err = readExactCtx(st.Get(), 1, ctx, [&](const char* b, size_t n) {
    status.append(b, n);
    return Error();
  });
  if (!err && status == "R") return Error();
  permanent = false;
  if (err.Is(Context::DeadlineExceeded())) {
    return Error::New("worker did not become ready within " + std::to_string(kStartTimeout.count()) + " s");
  }
  if (err) return Error::New("worker exited during start-up");
  // Collect the rest of the message (bounded), then judge it.
  char buf[1024];
  for (;;) {
    ssize_t k = read(st.Get(), buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) {
      if (waitFd(st.Get(), POLLIN, ctx)) break;
      continue;
    }
    if (k <= 0 || status.size() > 4096) break;
    status.append(buf, static_cast<size_t>(k));
  }
  permanent = true;
  if (status[0] == 'E' && status.size() >= 1 + sizeof(int)) {
    int e;
    memcpy(&e, status.data() + 1, sizeof e);
    return Error::New(ErrnoText("cannot start worker " + exe_, e));
  }
  if (status[0] == 'F') return Error::New("worker refused to serve: " + status.substr(1));
  return Error::New("worker sent an unknown start-up status");
}

void PhpDeepClient::killWorker(worker& wk) {
  if (wk.pid > 0) {
    kill(wk.pid, SIGKILL);
    while (waitpid(wk.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lk(mu_);
    live_.erase(std::remove(live_.begin(), live_.end(), wk.pid), live_.end());
  }
  wk.pid = -1;
  wk.in.Reset();
  wk.out.Reset();
}

bool PhpDeepClient::idleWorkerUsable(const worker& wk) {
  // Between requests an idle worker writes nothing: any event on its output
  // (end of file after it died, stray bytes) means it can no longer be trusted.
  pollfd p{wk.out.Get(), POLLIN, 0};
  int k;
  while ((k = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return k == 0;
}

Error PhpDeepClient::exchange(worker& wk, request& req, const ContextPtr& ctx) {
  if (Error e = ctx->Err()) return e;
  Hdr h = newRequestHdr(req.type);
  if (req.data.size() > UINT32_MAX) return Error::New("phpdeep-client: request too large");
  h.Len = static_cast<uint32_t>(req.data.size());
  h.Pid = wk.pid;
  std::string frame(reinterpret_cast<const char*>(&h), sizeof h);
  frame += req.data;
  if (Error e = writeAllCtx(wk.in.Get(), frame.data(), frame.size(), ctx)) return e;

  Hdr resp{};
  size_t off = 0;
  Error e = readExactCtx(wk.out.Get(), sizeof resp, ctx, [&](const char* b, size_t n) {
    memcpy(reinterpret_cast<char*>(&resp) + off, b, n);
    off += n;
    return Error();
  });
  if (e) return e;
  if (Error v = VerifyResponse(resp)) return v;
  if (resp.Len > kMaxDeepOutput) return Error::New("Resp: payload too large: " + std::to_string(resp.Len));
  return readExactCtx(wk.out.Get(), resp.Len, ctx, [&](const char* b, size_t n) { return req.w->Write(b, n); });
}

void PhpDeepClient::workerTask(const std::vector<std::string>& args) {
  worker wk;
  if (reqCh_.Closed()) return;
  (void)startWorker(wk, args);
  while (auto item = reqCh_.Pop()) {
    request& req = **item;
    if (wk.pid >= 0 && !idleWorkerUsable(wk)) {
      // The worker ended by itself while idle (or wrote out of turn): this
      // request goes to a replacement instead of failing on a dead pipe.
      killWorker(wk);
    }
    if (wk.pid < 0) {
      // No worker (just ended, or the last start failed): start one for this
      // request, and fail the request at once if that does not work.
      if (Error e = startWorker(wk, args)) {
        req.result.set_value(e);
        continue;
      }
    }
    auto ctx = Context::WithTimeout(req.ctx, to_);
    Error e = exchange(wk, req, ctx);
    if (!e) {
      req.result.set_value(Error());
      continue;
    }
    if (Error ce = ctx->Err()) {
      // Deadline or cancellation: the caller is answered first, the worker
      // (which may be stuck in an endless script) is replaced afterwards.
      req.result.set_value(ce);
      killWorker(wk);
      (void)startWorker(wk, args);
      continue;
    }
    killWorker(wk);
    (void)startWorker(wk, args);
    req.result.set_value(e);
  }
  killWorker(wk);
}

DeepClientFactory NewPhpDeepClientFactory(std::string lang) {
  return [lang](const DeepClientOptions& opt) -> std::unique_ptr<Decoder> {
    auto c = std::make_unique<PhpDeepClient>(opt.perRequest, "", lang);
    c->Start(opt.workers > 0 ? opt.workers : PhpDeepBatchFromEnv(), opt.args);
    return c;
  };
}

}  // namespace qz
