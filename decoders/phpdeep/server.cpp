#include "decoders/phpdeep/server.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/crypto.h"
#include "common/log.h"
#include "decoders/phpdeep/client.h"
#include "decoders/phpdeep/sandbox.h"

namespace qz {

namespace {

// Collects a job's output in memory up to kMaxDeepOutput bytes; beyond that
// writing fails, which ends the script (its output so far is kept).
class CappedWriter : public Writer {
 public:
  using Writer::Write;
  Error Write(const char* buf, size_t n) override {
    size_t room = kMaxDeepOutput - s_.size();
    if (n > room) {
      s_.append(buf, room);
      return Error::New("output limit reached");
    }
    s_.append(buf, n);
    return Error();
  }
  const std::string& Data() const { return s_; }

 private:
  std::string s_;
};

void writeStderr(const std::string& s) { (void)WriteFull(2, s.data(), s.size()); }

// Reads a request payload of `len` bytes. The buffer grows with what arrives,
// so a header whose length is larger than what follows costs no more memory
// than the bytes actually sent.
Error readPayload(int in, uint32_t len, std::string& out) {
  constexpr size_t kStep = 1 << 20;
  out.clear();
  while (out.size() < len) {
    const size_t part = std::min<size_t>(kStep, len - out.size()), have = out.size();
    out.resize(have + part);
    if (Error e = ReadFull(in, out.data() + have, part)) {
      out.resize(have);
      return e.Text() == "EOF" && have > 0 ? Error::New("unexpected EOF") : e;
    }
  }
  return Error();
}

}  // namespace

Error PhpDeepServer::responseError(const Hdr& req, const Error& err, int out) {
  Hdr h = req;
  h.Type = HDR_TYPE_ERROR;
  const std::string& text = err.Text();
  h.Len = static_cast<uint32_t>(text.size());
  std::string frame(reinterpret_cast<const char*>(&h), sizeof h);
  frame += text;
  return WriteFull(out, frame.data(), frame.size());
}

Error PhpDeepServer::Run(int in, int out) {
  Error err;
  for (;;) {
    Hdr req{};
    if ((err = ReadFull(in, &req, sizeof req))) break;
    if ((err = VerifyRequest(req))) break;
    if (req.Type != HDR_TYPE_SOURCE && req.Type != HDR_TYPE_CODE) {
      err = Error::New("unexpect type " + std::to_string(req.Type));
      if (Error we = responseError(req, err, out)) err = we;
      break;
    }
    std::string payload;
    if ((err = readPayload(in, req.Len, payload))) {
      if (Error we = responseError(req, err, out)) err = we;
      break;
    }
    if (beforeRequest) beforeRequest();
    CappedWriter output;
    if (req.Type == HDR_TYPE_SOURCE) {
      std::string name, source;
      err = DecodeSourcePayload(payload, name, source);
      if (err) {
        if (Error we = responseError(req, err, out)) err = we;
        break;
      }
      err = decodeSource(name, source, output);
    } else {
      err = decodeString(payload, output);
    }
    if (err) break;
    Hdr resp = req;
    resp.Type = HDR_TYPE_OUTPUT;
    resp.Len = static_cast<uint32_t>(output.Data().size());
    if ((err = WriteFull(out, &resp, sizeof resp))) break;
    (void)WriteFull(out, output.Data().data(), output.Data().size());  // a failure here shows on the next header
  }
  writeStderr(err.Text());
  return err;
}

namespace {

// The status descriptor the scanner passed (-1 when started otherwise).
int takeStatusFd() {
  const char* v = getenv(kWorkerStatusEnv);
  int fd = -1;
  if (v && *v) {
    char* end = nullptr;
    long n = strtol(v, &end, 10);
    if (*end == '\0' && n >= 3 && n < INT_MAX && fcntl(static_cast<int>(n), F_GETFD) >= 0) fd = static_cast<int>(n);
  }
  unsetenv(kWorkerStatusEnv);  // scripts need not see it
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

void report(int& statusFd, const std::string& msg) {
  if (statusFd < 0) return;
  (void)WriteFull(statusFd, msg.data(), msg.size());
  close(statusFd);
  statusFd = -1;
}

bool exePath(pid_t pid, std::string& out) {
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  out.assign(buf, static_cast<size_t>(n));
  return true;
}

bool absPath(const std::string& p, std::string& out) {
  if (!p.empty() && p[0] == '/') {
    out = p;
    return true;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
  out = std::string(cwd) + "/" + p;
  return true;
}

bool fileCrc(int fd, uint32_t& crc) {
  crc = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t k = read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) return true;
    crc = Crc32(std::string_view(buf, static_cast<size_t>(k)), crc);
  }
}

// The start-up check of the parent. Returns the failing step's message, or "".
std::string checkParent(pid_t self, pid_t parent, int& exeFd, int& parentFd) {
  struct stat st {};
  if (stat(("/proc/" + std::to_string(self)).c_str(), &st) != 0) return "[main] stdin verify error 1";
  std::string selfExe, parentExe;
  if (!exePath(self, selfExe)) return "[main] stdin verify error 2";
  if (stat(("/proc/" + std::to_string(parent)).c_str(), &st) != 0) return "[main] stdin verify error 3";
  if (!exePath(parent, parentExe)) return "[main] stdin verify error 4";
  std::string selfAbs, parentAbs;
  bool selfOk = absPath(selfExe, selfAbs), parentOk = absPath(parentExe, parentAbs);
  if (!selfOk) return "[main] stdin verify error 5";
  if (!parentOk) return "[main] stdin verify error 6";
  if (selfAbs != parentAbs) return "[main] stdin verify error 7";
  if (time(nullptr) % 60 % 5 == 0) {
    exeFd = open(selfExe.c_str(), O_RDONLY | O_CLOEXEC);
    if (exeFd < 0) return "[main] stdin verify error 8";
    parentFd = open(parentExe.c_str(), O_RDONLY | O_CLOEXEC);
    if (parentFd < 0) return "[main] stdin verify error 9";
    uint32_t a = 0, b = 0;
    if (!fileCrc(exeFd, a) || !fileCrc(parentFd, b) || a != b) return "[main] stdin verify error 10";
  }
  return "";
}

}  // namespace

void svrPhpDeepSvr(const ServerFactory& newServer) {
  int statusFd = takeStatusFd();
  // Frames travel on private copies of the standard descriptors; descriptor 0
  // reads nothing and descriptor 1 leads to standard error, so neither a
  // script nor the interpreter can read a request or write around the frames.
  int in = fcntl(0, F_DUPFD_CLOEXEC, 10), out = fcntl(1, F_DUPFD_CLOEXEC, 10);
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || devnull < 0 || dup2(devnull, 0) < 0 || dup2(2, 1) < 0) {
    LogError("[phpdeep] cannot set up the standard descriptors");
    report(statusFd, "Fcannot set up the standard descriptors");
    return;
  }
  close(devnull);

  const pid_t self = getpid(), parent = getppid();
  int exeFd = -1, parentFd = -1;
  std::string bad = checkParent(self, parent, exeFd, parentFd);
  if (exeFd >= 0) close(exeFd);
  if (parentFd >= 0) close(parentFd);
  if (!bad.empty()) {
    LogError(bad);
    report(statusFd, "F" + bad);
    return;
  }

  auto srv = newServer();
  if (!srv.ok()) {
    LogError(srv.err.Text());
    report(statusFd, "F" + srv.err.Text());
    return;
  }

  SandboxOptions sb;
  sb.expectedParent = parent;
  if (Error e = InstallSandbox(sb)) {
    // Hostile code never runs unconfined: without the sandbox there is no service.
    LogError("[phpdeep] sandbox: " + e.Text());
    report(statusFd, "Fsandbox: " + e.Text());
    return;
  }
  srv.value->beforeRequest = [cpu = sb.cpuSeconds] { (void)RefreshCpuLimit(cpu); };
  report(statusFd, "R");
  (void)srv.value->Run(in, out);
}

}  // namespace qz
