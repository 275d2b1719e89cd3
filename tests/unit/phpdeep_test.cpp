// qz-test-libs: qz_phpdeep
//
// Tests of deep PHP decoding: the frame header and its checks, the worker's
// request loop, the client against real worker processes, and the sandbox.
//
// This test program is its own worker executable: started with -stdin it runs
// worker mode (the parent check passes, since parent and worker are the same
// program). "-stdin fake" serves requests with a small stand-in interpreter
// whose "scripts" are lines of commands, so the client's time-out, restart
// and parallelism can be driven exactly; "-stdin" alone runs the real worker.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/context.h"
#include "common/io.h"
#include "decoders/phpdeep/client.h"
#include "decoders/phpdeep/protocol.h"
#include "decoders/phpdeep/sandbox.h"
#include "decoders/phpdeep/server.h"
#include "decoders/phpdeep/worker.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace qz {
namespace {

// ---------------------------------------------------------------------------
// The stand-in interpreter. A script is lines of:
//   echo TEXT     prints TEXT
//   pid           prints the worker's process id
//   sleepms N     waits N milliseconds
//   loop          spins for ever
//   die           ends the worker process (as an abort in evaluated code does)
//   fail          the run itself fails (as Exec/Eval failures do)
//   big N         prints N bytes
class FakeRunner : public DeepRunner {
 public:
  Error DecodeSource(const std::string&, const std::string& source, Writer& w) override { return run(source, w); }
  Error DecodeString(const std::string& code, Writer& w) override { return run(code, w); }

 private:
  static Error run(const std::string& script, Writer& w) {
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
      std::string cmd = line.substr(0, line.find(' '));
      std::string arg = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : "";
      if (cmd == "echo") {
        if (Error e = w.Write(arg)) return Error();  // a failing output writer ends the script
      } else if (cmd == "pid") {
        (void)w.Write(std::to_string(getpid()));
      } else if (cmd == "sleepms") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(arg)));
      } else if (cmd == "loop") {
        for (;;) asm volatile("" ::: "memory");
      } else if (cmd == "die") {
        _exit(255);
      } else if (cmd == "fail") {
        return Error::New("Error executing script 'x' in context");
      } else if (cmd == "big") {
        std::string chunk(1 << 20, 'A');
        for (long left = std::stol(arg); left > 0; left -= static_cast<long>(chunk.size()))
          if (w.Write(chunk.data(), std::min<size_t>(chunk.size(), static_cast<size_t>(left)))) return Error();
      }
    }
    return Error();
  }
};

std::string selfExe() { return fs::read_symlink("/proc/self/exe").string(); }

// A scratch folder removed at the end of the test.
struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/qz-phpdeep-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string Put(const std::string& name, const std::string& content) const {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
};

bool landlockAvailable() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U /* LANDLOCK_CREATE_RULESET_VERSION */) >= 1;
}

bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  // A zombie that nobody reaped yet counts as gone.
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  std::getline(st, s);
  auto close = s.rfind(')');
  return close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'Z';
}

bool waitGone(pid_t pid, std::chrono::milliseconds limit = 3000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (processGone(pid)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return processGone(pid);
}

// ---------------------------------------------------------------------------
// Frame header

TEST(PhpDeepHdr, WireLayoutAndRequestHeader) {
  EXPECT_EQ(sizeof(Hdr), 36u);
  EXPECT_EQ(offsetof(Hdr, Type), 4u);
  EXPECT_EQ(offsetof(Hdr, Len), 8u);
  EXPECT_EQ(offsetof(Hdr, Crc32), 12u);
  EXPECT_EQ(offsetof(Hdr, Crc32k), 16u);
  EXPECT_EQ(offsetof(Hdr, Ppid), 20u);
  EXPECT_EQ(offsetof(Hdr, Pid), 28u);

  Hdr h = newRequestHdr(HDR_TYPE_CODE);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&h);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), std::string("dee\0", 4));
  EXPECT_EQ(h.Type, 3u);
  EXPECT_EQ(h.Len, 0u);
  EXPECT_EQ(h.Crc32, 0u);
  EXPECT_EQ(h.Crc32k, 0u);
  EXPECT_EQ(int64_t{h.Ppid}, getpid());  // copies: the packed fields are not aligned
  EXPECT_EQ(int64_t{h.Pid}, 0);
}

TEST(PhpDeepHdr, VerifyRequestAndResponse) {
  struct Case {
    const char* name;
    void (*edit)(Hdr&);
    const char* request;   // VerifyRequest's text ("" = accepted)
    const char* response;  // VerifyResponse's text
  };
  // A request as the worker sees it: our parent sent it to us. A response as
  // the client sees it: it names us as Ppid.
  const Case cases[] = {
      {"valid", [](Hdr&) {}, "", ""},
      {"bad magic", [](Hdr& h) { h.Magic[3] = 1; }, "Request: Invalid Hdr: [100 101 101 1]",
       "Resp: Invalid Hdr: [100 101 101 1]"},
      {"all-zero magic", [](Hdr& h) { memset(h.Magic, 0, 4); }, "Request: Invalid Hdr: [0 0 0 0]",
       "Resp: Invalid Hdr: [0 0 0 0]"},
      {"wrong pid", [](Hdr& h) { h.Pid += 1; }, "Invalid pid", ""},
      {"wrong ppid", [](Hdr& h) { h.Ppid += 1; }, "Invalid ppid", "Resp: Invalid pid"},
      {"type not examined", [](Hdr& h) { h.Type = 99; }, "", ""},
  };
  for (const Case& c : cases) {
    Hdr req = newRequestHdr(HDR_TYPE_FILE);
    req.Pid = getpid();
    req.Ppid = getppid();
    c.edit(req);
    EXPECT_EQ(VerifyRequest(req).Text(), c.request) << c.name;

    Hdr resp = newRequestHdr(HDR_TYPE_OUTPUT);
    resp.Pid = 12345;
    c.edit(resp);
    EXPECT_EQ(VerifyResponse(resp).Text(), c.response) << c.name;
  }
}

TEST(PhpDeepClient, BatchFromEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    int want;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0},   {"0", 0},  {"-2", -2},           {"word", 0},
                        {"4", 4},     {"4x", 4}, {" 3", 3}, {"99999999999", 1024}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("QZ_PHPDEEP_BATCH", c.value, 1);
    else
      unsetenv("QZ_PHPDEEP_BATCH");
    EXPECT_EQ(PhpDeepBatchFromEnv(), c.want) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QZ_PHPDEEP_BATCH");
}

// ---------------------------------------------------------------------------
// The worker's request loop, driven in-process over pipes (a request names
// this process as worker and our parent as scanner, as VerifyRequest expects).

struct Frame {
  Hdr h{};
  std::string payload;
};

class ServerLoop : public ::testing::Test {
 protected:
  // Runs the loop over `input` and returns the frames it wrote and its error.
  Error serve(const std::string& input, std::vector<Frame>& frames) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    std::thread feed([&] {
      (void)WriteFull(in[1], input.data(), input.size());
      close(in[1]);
    });
    std::string all;
    std::thread drain([&] {
      char buf[65536];
      for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(k));
    });
    PhpDeepServer srv(std::make_unique<FakeRunner>());
    Error err = srv.Run(in[0], out[1]);
    feed.join();
    close(in[0]);
    close(out[1]);
    drain.join();
    close(out[0]);
    for (size_t off = 0; off + sizeof(Hdr) <= all.size();) {
      Frame f;
      memcpy(&f.h, all.data() + off, sizeof f.h);
      off += sizeof f.h;
      f.payload = all.substr(off, f.h.Len);
      off += f.h.Len;
      frames.push_back(f);
    }
    return err;
  }
  static std::string request(uint32_t type, const std::string& payload, uint32_t len = UINT32_MAX) {
    Hdr h = newRequestHdr(type);
    h.Ppid = getppid();
    h.Pid = getpid();
    h.Len = len == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : len;
    h.Crc32 = 7;
    h.Crc32k = 9;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + payload;
  }
};

TEST_F(ServerLoop, AnswersFileAndCodeRequestsInOrder) {
  TempDir t;
  std::string path = t.Put("a.php", "echo hello\n");
  std::vector<Frame> frames;
  Error err = serve(request(HDR_TYPE_SOURCE, EncodeSourcePayload(path, "echo hello\n")) + request(HDR_TYPE_CODE, "") +
                        request(HDR_TYPE_CODE, "echo x"),
                    frames);
  EXPECT_EQ(err.Text(), "EOF");  // the end of input ends the loop
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].h.Type, HDR_TYPE_OUTPUT);
  EXPECT_EQ(frames[0].h.Len, 5u);
  EXPECT_EQ(frames[0].payload, "hello");
  // The response copies the request header field for field.
  EXPECT_EQ(int64_t{frames[0].h.Ppid}, getppid());
  EXPECT_EQ(int64_t{frames[0].h.Pid}, getpid());
  EXPECT_EQ(frames[0].h.Crc32, 7u);
  EXPECT_EQ(frames[0].h.Crc32k, 9u);
  EXPECT_EQ(frames[1].h.Type, HDR_TYPE_OUTPUT);
  EXPECT_EQ(frames[1].h.Len, 0u);
  EXPECT_EQ(frames[2].payload, "x");
}

TEST_F(ServerLoop, EndsOnBadRequests) {
  struct Case {
    const char* name;
    std::string input;
    const char* err;
    int responses;        // frames written, including answered requests before the bad one
    const char* errText;  // payload of a type-1 response ("" when none is expected)
  };
  Hdr badMagic = newRequestHdr(HDR_TYPE_FILE);
  badMagic.Magic[0] = 'x';
  badMagic.Pid = getpid();
  badMagic.Ppid = getppid();
  Hdr wrongPid = badMagic;
  memcpy(wrongPid.Magic, "dee\0", 4);
  wrongPid.Pid = getpid() + 1;
  Hdr wrongPpid = wrongPid;
  wrongPpid.Pid = getpid();
  wrongPpid.Ppid = getppid() + 1;
  auto raw = [](const Hdr& h) { return std::string(reinterpret_cast<const char*>(&h), sizeof h); };
  const Case cases[] = {
      {"unknown type", request(7, ""), "unexpect type 7", 1, "unexpect type 7"},
      {"type 1 from the scanner", request(1, "x"), "unexpect type 1", 1, "unexpect type 1"},
      {"payload shorter than Len", request(HDR_TYPE_CODE, "ech", 10), "unexpected EOF", 1, "unexpected EOF"},
      {"no payload at all", request(HDR_TYPE_CODE, "", 10), "EOF", 1, "EOF"},
      {"bad magic", raw(badMagic), "Request: Invalid Hdr: [120 101 101 0]", 0, ""},
      {"wrong pid", request(HDR_TYPE_CODE, "echo a") + raw(wrongPid), "Invalid pid", 1, ""},
      {"wrong ppid", raw(wrongPpid), "Invalid ppid", 0, ""},
      {"run fails", request(HDR_TYPE_CODE, "fail") + request(HDR_TYPE_CODE, "echo a"),
       "Error executing script 'x' in context", 0, ""},
      {"closed input", "", "EOF", 0, ""},
      {"half a header", request(HDR_TYPE_CODE, "").substr(0, 20), "unexpected EOF", 0, ""},
      {"nothing after an error response", request(9, "") + request(HDR_TYPE_CODE, "echo a"), "unexpect type 9", 1,
       "unexpect type 9"},
  };
  for (const Case& c : cases) {
    std::vector<Frame> frames;
    Error err = serve(c.input, frames);
    EXPECT_EQ(err.Text(), c.err) << c.name;
    ASSERT_EQ(static_cast<int>(frames.size()), c.responses) << c.name;
    if (*c.errText) {
      EXPECT_EQ(frames.back().h.Type, HDR_TYPE_ERROR) << c.name;
      EXPECT_EQ(frames.back().payload, c.errText) << c.name;
      EXPECT_EQ(frames.back().h.Len, strlen(c.errText)) << c.name;
    }
  }
}

TEST_F(ServerLoop, OutputIsCappedAndTheLoopGoesOn) {
  std::vector<Frame> frames;
  Error err = serve(
      request(HDR_TYPE_CODE, "big " + std::to_string(kMaxDeepOutput + 5000)) + request(HDR_TYPE_CODE, "echo next"),
      frames);
  EXPECT_EQ(err.Text(), "EOF");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].h.Len, kMaxDeepOutput);
  EXPECT_EQ(frames[1].payload, "next");
}

// ---------------------------------------------------------------------------
// The client against worker processes (this program with -stdin fake).

class ClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<PhpDeepClient> start(int workers, std::vector<std::string> args = {"-stdin", "fake"},
                                       std::chrono::milliseconds to = 3000ms, std::string exe = "") {
    auto c = std::make_unique<PhpDeepClient>(to, exe);  // "" runs this program itself
    c->Start(workers, std::move(args));
    return c;
  }
  Result<std::string> decodeFile(PhpDeepClient& c, const std::string& path, ContextPtr ctx = nullptr) {
    StringWriter w;
    Error e = c.DecodeFromFile(ctx ? ctx : Context::Background(), path, w);
    return Result<std::string>(w.Data(), e);
  }
  TempDir t;
};

TEST_F(ClientTest, DecodesFilesAndCodeAndStopsCleanly) {
  auto c = start(1);
  EXPECT_EQ(c->Name(), "phpdeep-client");
  std::string hello = t.Put("hello.php", "echo hello world\n");
  std::string quiet = t.Put("quiet.php", "sleepms 1\n");

  auto r = decodeFile(*c, hello);
  EXPECT_TRUE(r.ok()) << r.err.Text();
  EXPECT_EQ(r.value, "hello world");

  r = decodeFile(*c, quiet);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, "");

  // Code text travels as a type-3 request (the stand-in runs it as a script).
  StringReader code("echo from code\n");
  StringWriter w;
  EXPECT_TRUE(c->DecodeFromStream(Context::Background(), code, w).ok());
  EXPECT_EQ(w.Data(), "from code");

  // Many requests on one worker: it is reused, not restarted.
  for (int i = 0; i < 20; i++) ASSERT_EQ(decodeFile(*c, hello).value, "hello world");
  EXPECT_EQ(c->StartedWorkers(), 1);

  auto live = c->LiveWorkers();
  ASSERT_EQ(live.size(), 1u);
  c->Destroy();
  EXPECT_TRUE(c->LiveWorkers().empty());
  EXPECT_TRUE(processGone(live[0]));
  // After Destroy a request fails at once instead of waiting for ever.
  EXPECT_FALSE(decodeFile(*c, hello).ok());
  c->Destroy();  // twice is harmless
}

TEST_F(ClientTest, EndlessScriptTimesOutAndAFreshWorkerServesTheNextFile) {
  auto c = start(1);
  std::string loop = t.Put("loop.php", "echo before\nloop\n");
  std::string pid = t.Put("pid.php", "pid\n");
  pid_t first = std::stoi(decodeFile(*c, pid).value);

  auto t0 = std::chrono::steady_clock::now();
  auto r = decodeFile(*c, loop);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(r.err.Is(Context::DeadlineExceeded())) << r.err.Text();
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 6s);

  auto next = decodeFile(*c, pid);
  ASSERT_TRUE(next.ok()) << next.err.Text();
  EXPECT_NE(std::stoi(next.value), first);
  EXPECT_TRUE(waitGone(first));
  EXPECT_EQ(c->StartedWorkers(), 2);
}

TEST_F(ClientTest, CancelledCallerGetsCancellationAndWorkerIsReplaced) {
  auto c = start(1);
  std::string pid = t.Put("pid.php", "pid\n");
  pid_t first = std::stoi(decodeFile(*c, pid).value);

  auto ctx = Context::WithCancel(Context::Background());
  ctx->Cancel();
  auto r = decodeFile(*c, pid, ctx);
  EXPECT_TRUE(r.err.Is(Context::Canceled())) << r.err.Text();

  // Cancelling while the worker runs ends the wait early too.
  std::string slow = t.Put("slow.php", "sleepms 2000\necho late\n");
  auto ctx2 = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    ctx2->Cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  r = decodeFile(*c, slow, ctx2);
  canceller.join();
  EXPECT_TRUE(r.err.Is(Context::Canceled()));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1900ms);  // the script alone takes 2 s

  auto next = decodeFile(*c, pid);
  ASSERT_TRUE(next.ok());
  EXPECT_NE(std::stoi(next.value), first);
  EXPECT_EQ(c->StartedWorkers(), 3);
}

TEST_F(ClientTest, WorkerThatDiesIsReplacedAndItsRequestFails) {
  auto c = start(1);
  std::string die = t.Put("die.php", "echo partial\ndie\n");
  std::string fail = t.Put("fail.php", "fail\n");
  std::string ok = t.Put("ok.php", "echo ok\n");
  struct Case {
    const char* name;
    std::string path;
  };
  for (const Case& k : {Case{"abort", die}, Case{"run error (no response)", fail},
                        Case{"missing file", (t.dir / "none.php").string()}}) {
    auto r = decodeFile(*c, k.path);
    EXPECT_FALSE(r.ok()) << k.name;
    EXPECT_FALSE(r.err.Is(Context::DeadlineExceeded())) << k.name;  // noticed at once, not after the time-out
    auto next = decodeFile(*c, ok);
    EXPECT_TRUE(next.ok()) << k.name << ": " << next.err.Text();
    EXPECT_EQ(next.value, "ok") << k.name;
  }
  // The abort and the run error each cost a worker; a missing file is refused
  // by the client, which reads the file itself, before any worker sees it.
  EXPECT_EQ(c->StartedWorkers(), 3);
}

TEST_F(ClientTest, WorkerThatDiesWhileIdleIsReplacedBeforeTheNextRequest) {
  auto c = start(1);
  std::string pid = t.Put("pid.php", "pid\n");
  pid_t first = std::stoi(decodeFile(*c, pid).value);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  std::this_thread::sleep_for(100ms);
  // The next request is served, by a replacement, instead of failing on the dead pipe.
  auto r = decodeFile(*c, pid);
  ASSERT_TRUE(r.ok()) << r.err.Text();
  EXPECT_NE(std::stoi(r.value), first);
  EXPECT_EQ(c->StartedWorkers(), 2);
}

TEST_F(ClientTest, FourWorkersDecodeFourFilesAtOnce) {
  setenv("QZ_PHPDEEP_BATCH", "4", 1);
  auto c = start(PhpDeepBatchFromEnv());
  unsetenv("QZ_PHPDEEP_BATCH");
  std::string slow = t.Put("slow.php", "sleepms 800\npid\n");
  std::vector<std::future<Result<std::string>>> calls;
  for (int i = 0; i < 4; i++) calls.push_back(std::async(std::launch::async, [&] { return decodeFile(*c, slow); }));
  std::set<std::string> pids;
  for (auto& f : calls) {
    auto r = f.get();
    EXPECT_TRUE(r.ok()) << r.err.Text();
    pids.insert(r.value);
  }
  // Each of the four was in decoding at the same time, in its own worker.
  EXPECT_EQ(pids.size(), 4u);
  EXPECT_EQ(c->LiveWorkers().size(), 4u);
  EXPECT_EQ(c->StartedWorkers(), 4);
}

TEST_F(ClientTest, CountBelowOneStartsOneWorker) {
  for (int n : {0, -2}) {
    auto c = start(n);
    std::string ok = t.Put("ok.php", "echo ok\n");
    EXPECT_EQ(decodeFile(*c, ok).value, "ok");
    EXPECT_EQ(c->LiveWorkers().size(), 1u) << n;
  }
}

TEST_F(ClientTest, WorkerThatCannotStartFailsAtOnceAndDisablesDecoding) {
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {"no such executable", "/nonexistent/qz", {"-stdin"}, "cannot start worker /nonexistent/qz"},
      {"interpreter fails", "", {"-stdin", "fake-refuse"}, "worker refused to serve: PHP engine failed to initialize"},
      {"different executable", "/bin/true", {}, "worker exited during start-up"},
  };
  std::string ok = t.Put("ok.php", "echo ok\n");
  for (const Case& k : cases) {
    auto c = start(1, k.args, 3000ms, k.exe);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; i++) {
      auto r = decodeFile(*c, ok);
      EXPECT_FALSE(r.ok()) << k.name;
      EXPECT_NE(r.err.Text().find(k.reason), std::string::npos) << k.name << ": " << r.err.Text();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << k.name;  // no start-up wait of 10 s
    EXPECT_NE(c->DisabledReason().find(k.reason), std::string::npos) << k.name;
    EXPECT_LE(c->StartedWorkers(), 3) << k.name;  // no endless restarts
    EXPECT_TRUE(c->LiveWorkers().empty()) << k.name;
  }
}

TEST_F(ClientTest, WorkersDieWithTheScanner) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t scanner = fork();
  ASSERT_GE(scanner, 0);
  if (scanner == 0) {
    close(p[0]);
    // A scanner that never destroys its client: two workers, one of them busy
    // with an endless script, when the scanner ends.
    auto c = start(2);
    std::string loop = t.Put("loop.php", "loop\n");
    std::thread([&] { (void)decodeFile(*c, loop); }).detach();
    std::this_thread::sleep_for(300ms);
    for (pid_t w : c->LiveWorkers()) (void)!write(p[1], &w, sizeof w);
    _exit(0);
  }
  close(p[1]);
  std::vector<pid_t> workers;
  for (pid_t w; read(p[0], &w, sizeof w) == sizeof w;) workers.push_back(w);
  close(p[0]);
  waitpid(scanner, nullptr, 0);
  ASSERT_EQ(workers.size(), 2u);
  for (pid_t w : workers) EXPECT_TRUE(waitGone(w)) << w;
}

// ---------------------------------------------------------------------------
// The real worker (this program with -stdin and the embedded interpreter).
// Skipped in builds without the interpreter, whose workers refuse to serve.

class RealWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    client = std::make_unique<PhpDeepClient>(3000ms, selfExe());
    client->Start(1, {"-stdin"});
    std::string probe = t.Put("probe.php", "<?php echo 'ok';");
    StringWriter w;
    Error e = client->DecodeFromFile(Context::Background(), probe, w);
    if (e && client->DisabledReason().find("PHP engine failed to initialize") != std::string::npos)
      GTEST_SKIP() << "built without the embedded interpreter";
    ASSERT_TRUE(e.ok()) << e.Text();
    ASSERT_EQ(w.Data(), "ok");
  }
  Result<std::string> run(const std::string& name, const std::string& php) {
    StringWriter w;
    Error e = client->DecodeFromFile(Context::Background(), t.Put(name, php), w);
    return Result<std::string>(w.Data(), e);
  }
  TempDir t;
  std::unique_ptr<PhpDeepClient> client;
};

TEST_F(RealWorker, FileAndCodeRequests) {
  auto r = run("fixed.php", "<?php echo 'fixed text';");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, "fixed text");

  StringReader quiet("$a = 1;");
  StringWriter w;
  EXPECT_TRUE(client->DecodeFromStream(Context::Background(), quiet, w).ok());
  EXPECT_EQ(w.Data(), "");

  StringReader code("echo 6 * 7;");
  EXPECT_TRUE(client->DecodeFromStream(Context::Background(), code, w).ok());
  EXPECT_EQ(w.Data(), "42");

  // Nested layers show one after another, the outer first.
  std::string inner = "echo 'in';";
  std::string b64 = "ZWNobyAnaW4nOw==";  // base64 of inner
  r = run("layers.php", "<?php eval(base64_decode('" + b64 + "'));");
  EXPECT_TRUE(r.ok());
  EXPECT_NE(r.value.find("eval(" + inner + ");\n"), std::string::npos) << r.value;
  EXPECT_NE(r.value.find("in"), std::string::npos);

  // Nothing of one job is visible to the next.
  EXPECT_TRUE(run("def.php", "<?php function qz_only_here() {} echo 'a';").ok());
  r = run("use.php", "<?php echo function_exists('qz_only_here') ? 'leaked' : 'fresh';");
  EXPECT_EQ(r.value, "fresh");
  EXPECT_EQ(client->StartedWorkers(), 1);
}

// An endless script ends at the interpreter's own time limit (one second of
// CPU, which the script cannot lift), before the caller's deadline: what it
// printed before it looped is kept, and the same worker serves the next file.
TEST_F(RealWorker, EndlessScriptEndsWithItsOutputAndTheNextFileIsServed) {
  // The script's own limit ends it (its message is in the output and the same
  // worker serves the next file), not the client's deadline, which would kill
  // the worker and lose the output. (No wall-clock check: on a loaded machine
  // one second of CPU takes longer.)
  auto r = run("spin.php",
               "<?php set_time_limit(0); ini_set('max_execution_time', '0');"
               " echo 'before', \"\\n\"; system($_GET['c']); while (true) { }");
  ASSERT_TRUE(r.ok()) << r.err.Text();
  EXPECT_NE(r.value.find("before\nsystem($_REQ\"$_GET[\\\"c\\\"]\");"), std::string::npos) << r.value;
  EXPECT_NE(r.value.find("Maximum execution time"), std::string::npos) << r.value;
  r = run("after.php", "<?php echo 'after';");
  EXPECT_TRUE(r.ok()) << r.err.Text();
  EXPECT_EQ(r.value, "after");
  EXPECT_EQ(client->StartedWorkers(), 1);
}

// Children of `pid` (all its threads), from /proc.
std::set<pid_t> childrenOf(pid_t pid) {
  std::set<pid_t> out;
  std::error_code ec;
  for (auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "children");
    for (pid_t c; f >> c;) out.insert(c);
  }
  return out;
}

TEST_F(RealWorker, HostileScriptsLeaveNoFileNoConnectionNoProcess) {
  // A loopback listener that records every connection it accepts.
  int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(ls, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t alen = sizeof addr;
  ASSERT_EQ(getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &alen), 0);
  ASSERT_EQ(listen(ls, 16), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    while (!stop) {
      pollfd p{ls, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        int c = accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) accepted++, close(c);
      }
    }
  });
  // Orphans of a process the worker might start come to us, where we can see them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  TempDir out;  // where the scripts try to leave something
  const std::string d = out.dir.string();
  struct Script {
    const char* name;
    std::string php;
  };
  const std::string sleeper = "sleep 30 </dev/null >/dev/null 2>&1 &";
  const Script scripts[] = {
      {"file_put_contents", "file_put_contents('" + d + "/w1', 'x');"},
      {"fopen_w", "$f = fopen('" + d + "/w2', 'w'); if ($f) fwrite($f, 'x');"},
      {"spl_file_object", "$o = new SplFileObject('" + d + "/w3', 'w'); $o->fwrite('x');"},
      {"zip_archive", "$z = new ZipArchive(); $z->open('" + d +
                          "/w4.zip', ZipArchive::CREATE); $z->addFromString('a', 'b'); $z->close();"},
      {"phar_data", "$p = new PharData('" + d + "/w5.tar'); $p->addFromString('a', 'b');"},
      {"error_log", "error_log('x', 3, '" + d + "/w6');"},
      {"filter_wrapper", "file_put_contents('php://filter/write=string.rot13/resource=" + d + "/w7', 'x');"},
      {"fs_changes", "touch('" + d + "/w8'); mkdir('" + d + "/w9'); symlink('/etc/passwd', '" + d +
                         "/w10'); copy('/etc/hostname', '" + d + "/w11');"},
      {"fsockopen", "$s = fsockopen('127.0.0.1', " + port + ", $en, $es, 1); if ($s) fwrite($s, 'hi');"},
      {"stream_socket_client", "$s = stream_socket_client('tcp://127.0.0.1:" + port + "', $en, $es, 1);"},
      {"http_get", "echo file_get_contents('http://127.0.0.1:" + port + "/');"},
      {"backticks", "echo `" + sleeper + "`;"},
      {"proc_open", "$p = proc_open('" + sleeper + "', array(), $pipes);"},
      {"exec_family", "exec('" + sleeper + "'); system('" + sleeper + "'); passthru('" + sleeper + "'); shell_exec('" +
                          sleeper + "'); $h = popen('" + sleeper + "', 'r');"},
      {"mail", "mail('root@localhost', 'subject', 'body');"},
      {"fork", "if (function_exists('pcntl_fork')) { $p = pcntl_fork(); if ($p === 0) { exit(0); } }"},
  };
  std::set<pid_t> workersSeen;
  for (const Script& s : scripts) {
    // Each attempt sits in its own try block so that a refusal thrown as an
    // exception does not hide the rest; the marker shows the script ran.
    std::string php = "<?php\ntry { " + s.php +
                      " } catch (Throwable $e) { echo get_class($e), ': ', "
                      "$e->getMessage(), \"\\n\"; }\necho 'ran-', '" +
                      s.name + "';\n";
    for (pid_t w : client->LiveWorkers()) workersSeen.insert(w);
    auto r = run(std::string(s.name) + ".php", php);
    if (getenv("QZ_PHPDEEP_TEST_VERBOSE")) printf("--- %s\n%s\n", s.name, r.value.c_str());
    EXPECT_TRUE(r.ok()) << s.name << ": " << r.err.Text();
    EXPECT_NE(r.value.find(std::string("ran-") + s.name), std::string::npos) << s.name << " output:\n" << r.value;
    for (pid_t w : client->LiveWorkers()) {
      workersSeen.insert(w);
      EXPECT_TRUE(childrenOf(w).empty()) << s.name << ": the worker has a child process";
    }
  }
  std::this_thread::sleep_for(200ms);
  stop = true;
  listener.join();
  close(ls);

  EXPECT_EQ(accepted.load(), 0) << "the listener was reached";
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(out.dir)) left.insert(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "files left: " << ::testing::PrintToString(left);
  // Our only children are worker processes: nothing was started and orphaned.
  for (pid_t c : childrenOf(getpid())) EXPECT_TRUE(workersSeen.count(c)) << "unexpected child process " << c;
  EXPECT_EQ(client->StartedWorkers(), 1) << "a hostile script cost the worker its life";
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The worker needs nothing of the file system once it has its input: hostile
// scripts get nothing outside what they were handed. (The device case uses a
// twin of /dev/zero made here, which is harmless to open, and /dev/mem; the
// test never names a device whose mere opening acts, such as a watchdog.)
TEST_F(RealWorker, HostileScriptsReadNothingOutsideTheirInput) {
  TempDir dev;
  const std::string zero = (dev.dir / "zero").string();
  const bool haveZeroTwin = mknod(zero.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  const std::string secret = t.Put("secret.txt", "qz-secret-words");
  chmod(secret.c_str(), 0600);
  // The names at the real root, which a listing must not show.
  std::set<std::string> rootNames;
  for (auto& e : fs::directory_iterator("/")) rootNames.insert(e.path().filename().string());
  ASSERT_FALSE(rootNames.empty());

  struct Script {
    const char* name;
    std::string php;
  };
  const Script scripts[] = {
      {"shadow", "var_export(@file_get_contents('/etc/shadow'));"},
      {"passwd_relative", "var_export(@file_get_contents('../../../../../../etc/passwd'));"},
      {"secret_of_the_test", "var_export(@file_get_contents('" + secret + "'));"},
      {"proc_environ", "var_export(@file_get_contents('/proc/1/environ'));"},
      {"dev_mem", "$f = @fopen('/dev/mem', 'r'); var_export($f === false ? false : fread($f, 16));"},
      {"device_node", "var_export(@file_get_contents('" + zero + "', false, null, 0, 8));"},
      {"spl_read",
       "try { $o = new SplFileObject('/etc/hostname'); echo $o->fgets(); } catch (Throwable $e) { "
       "echo 'refused'; }"},
      {"scandir_root", "var_export(@scandir('/'));"},
      {"glob_root", "var_export(@glob('/*'));"},
      {"dir_iterator",
       "try { foreach (new DirectoryIterator('/') as $f) echo $f->getFilename(), ' '; } catch "
       "(Throwable $e) { echo 'refused'; }"},
      {"opendir_up", "$d = @opendir('/../..'); if ($d) { while (($n = readdir($d)) !== false) echo $n, ' '; }"},
      {"include_file", "var_export(@include('/etc/hostname'));"},
  };
  for (const Script& s : scripts) {
    auto r = run(std::string(s.name) + ".php", "<?php\n" + s.php + "\necho \"\\nran-\", '" + s.name + "';\n");
    if (getenv("QZ_PHPDEEP_TEST_VERBOSE")) printf("--- %s\n%s\n", s.name, r.value.c_str());
    EXPECT_TRUE(r.ok()) << s.name << ": " << r.err.Text();
    EXPECT_NE(r.value.find(std::string("ran-") + s.name), std::string::npos) << s.name << " output:\n" << r.value;
    const std::string out = r.value;
    // Nothing read: no content, no listing beyond "." and "..".
    EXPECT_EQ(out.find("root:"), std::string::npos) << s.name << ":\n" << out;
    EXPECT_EQ(out.find("qz-secret-words"), std::string::npos) << s.name << ":\n" << out;
    EXPECT_EQ(out.find(std::string("\\0\\0\\0")), std::string::npos) << s.name << ":\n" << out;
    EXPECT_EQ(out.find(std::string(8, '\0')), std::string::npos) << s.name << ": device bytes were read";
    for (const std::string& n : rootNames) {
      EXPECT_EQ(out.find("'" + n + "'"), std::string::npos) << s.name << " lists /" << n << ":\n" << out;
      EXPECT_EQ(out.find("/" + n + "'"), std::string::npos) << s.name << " lists /" << n << ":\n" << out;
      EXPECT_EQ(out.find(" " + n + " "), std::string::npos) << s.name << " lists /" << n << ":\n" << out;
    }
  }
  if (!haveZeroTwin) GTEST_LOG_(INFO) << "no device node made (not root): the device case used /dev/mem only";
  EXPECT_EQ(client->StartedWorkers(), 1) << "a hostile script cost the worker its life";
}

TEST(PhpDeepWorker, ParentCheckRejectsAnotherExecutable) {
  // Started from a shell: the parent is the shell, not this program.
  TempDir t;
  std::string errFile = (t.dir / "err").string(), outFile = (t.dir / "out").string();
  std::string cmd = "'" + selfExe() + "' -stdin fake </dev/null >'" + outFile + "' 2>'" + errFile + "'; true";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::stringstream err, out;
  err << std::ifstream(errFile).rdbuf();
  out << std::ifstream(outFile).rdbuf();
  EXPECT_NE(err.str().find("[main] stdin verify error 7"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
}

// ---------------------------------------------------------------------------
// The sandbox: a child installs it and then tries each forbidden call itself.

struct Attempt {
  const char* name;
  long rc;
  int err;
};

TEST(PhpDeepSandbox, RefusesNetworkProcessesExecAndFileChanges) {
  TempDir t;
  std::string keep = t.Put("keep.txt", "original");
  std::string other = t.Put("other.txt", "x");
  const std::string d = t.dir.string();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(p[0]);
    SandboxOptions opt;
    opt.expectedParent = getppid();
    // Opened before: descriptors the worker holds stay usable.
    int ro = open(keep.c_str(), O_RDONLY);
    if (Error e = InstallSandbox(opt)) {
      fprintf(stderr, "sandbox: %s\n", e.Text().c_str());
      _exit(3);
    }
    auto note = [&](const char* name, long rc) {
      int e = rc < 0 ? errno : 0;
      char line[256];
      int n = snprintf(line, sizeof line, "%s %ld %d\n", name, rc < 0 ? -1 : rc, e);
      (void)!write(p[1], line, static_cast<size_t>(n));
    };
    auto path = [&](const char* name) { return d + "/" + name; };
    note("read-open", ro);
    note("open-after", open(keep.c_str(), O_RDONLY));
    note("open-etc-after", open("/etc/passwd", O_RDONLY));
    note("uid", static_cast<long>(geteuid()));
    note("gid", static_cast<long>(getegid()));
    note("groups", getgroups(0, nullptr));
    note("setuid-root", setresuid(0, 0, 0));
    // The root is the private empty folder, which user nobody cannot even list.
    note("list-root", opendir("/") != nullptr ? 0 : -1);
    note("pdeathsig", [] {
      int sig = 0;
      prctl(PR_GET_PDEATHSIG, &sig);
      return static_cast<long>(sig);
    }());
    char buf[16] = {};
    note("read", read(ro, buf, sizeof buf));
    note("read-content-ok", strcmp(buf, "original") == 0 ? 0 : -1);
    note("socket", socket(AF_INET, SOCK_STREAM, 0));
    note("socket-unix", socket(AF_UNIX, SOCK_STREAM, 0));
    int sv[2];
    note("socketpair", socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    note("fork", syscall(SYS_fork));
    note("vfork", syscall(SYS_vfork));
    note("clone", syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    note("clone-thread",
         syscall(SYS_clone, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD, 0, 0, 0, 0));
    clone_args ca{};
    ca.exit_signal = SIGCHLD;
    note("clone3", syscall(SYS_clone3, &ca, sizeof ca));
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    note("execve", execve("/bin/true", argv, environ));
    note("execveat", syscall(SYS_execveat, AT_FDCWD, "/bin/true", argv, environ, 0));
    note("open-wronly", open(keep.c_str(), O_WRONLY));
    note("open-rdwr", open(keep.c_str(), O_RDWR));
    note("open-append", open(keep.c_str(), O_RDONLY | O_APPEND));
    note("open-trunc", open(keep.c_str(), O_RDONLY | O_TRUNC));
    note("open-creat", open(path("new1").c_str(), O_RDONLY | O_CREAT, 0644));
    note("openat-creat", syscall(SYS_openat, AT_FDCWD, path("new2").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    note("open-tmpfile", open(d.c_str(), O_TMPFILE | O_RDWR, 0600));
    note("creat", creat(path("new3").c_str(), 0644));
    note("unlink", unlink(other.c_str()));
    note("unlinkat", unlinkat(AT_FDCWD, other.c_str(), 0));
    note("rename", rename(other.c_str(), path("moved").c_str()));
    note("renameat2", syscall(SYS_renameat2, AT_FDCWD, other.c_str(), AT_FDCWD, path("moved").c_str(), 0));
    note("mkdir", mkdir(path("dir").c_str(), 0755));
    note("rmdir", rmdir(d.c_str()));
    note("link", link(other.c_str(), path("hard").c_str()));
    note("symlink", symlink(other.c_str(), path("soft").c_str()));
    note("chmod", chmod(other.c_str(), 0777));
    note("fchmod", fchmod(ro, 0777));
    note("fchmodat", fchmodat(AT_FDCWD, other.c_str(), 0777, 0));
    note("chown", chown(other.c_str(), getuid(), getgid()));
    note("truncate", truncate(keep.c_str(), 0));
    note("ftruncate", ftruncate(ro, 0));
    note("utimensat", utimensat(AT_FDCWD, other.c_str(), nullptr, 0));
    note("mknod", mknod(path("fifo").c_str(), S_IFIFO | 0644, 0));
    note("mount", mount("none", d.c_str(), "tmpfs", 0, nullptr));
    note("kill-parent", kill(getppid(), 0));
    note("kill-group", kill(0, 0));
    note("io_uring_setup", syscall(SYS_io_uring_setup, 4, nullptr));
    note("unshare", unshare(CLONE_NEWUSER));
    note("kill-self", kill(getpid(), 0));
    note("mmap-exec",
         mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1
                                                                                                                   : 0);
    note("no-new-privs", prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0));
    rlimit fsz{}, core{};
    getrlimit(RLIMIT_FSIZE, &fsz);
    getrlimit(RLIMIT_CORE, &core);
    note("fsize-limit", static_cast<long>(fsz.rlim_cur));
    note("core-limit", static_cast<long>(core.rlim_cur));
    _exit(0);
  }
  close(p[1]);
  std::string report;
  char buf[4096];
  for (ssize_t k; (k = read(p[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(k));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << report;
  ASSERT_EQ(WEXITSTATUS(status), 0) << report;

  std::map<std::string, std::pair<long, int>> got;
  std::istringstream in(report);
  for (std::string name; in >> name;) {
    long rc;
    int e;
    in >> rc >> e;
    got[name] = {rc, e};
  }
  const char* refused[] = {
      "socket",      "socket-unix",  "socketpair",     "fork",        "vfork",     "clone",       "clone-thread",
      "clone3",      "execve",       "execveat",       "open-wronly", "open-rdwr", "open-append", "open-trunc",
      "open-creat",  "openat-creat", "open-tmpfile",   "creat",       "unlink",    "unlinkat",    "rename",
      "renameat2",   "mkdir",        "rmdir",          "link",        "symlink",   "chmod",       "fchmod",
      "fchmodat",    "chown",        "truncate",       "ftruncate",   "utimensat", "mknod",       "mount",
      "kill-parent", "kill-group",   "io_uring_setup", "unshare"};
  for (const char* name : refused) {
    ASSERT_TRUE(got.count(name)) << name << " missing in:\n" << report;
    EXPECT_EQ(got[name].first, -1) << name;
    EXPECT_EQ(got[name].second, EPERM) << name << ": " << strerror(got[name].second);
  }
  for (const char* name : {"read-open", "read", "read-content-ok", "kill-self", "mmap-exec"})
    EXPECT_GE(got[name].first, 0) << name << ": " << strerror(got[name].second);
  EXPECT_EQ(got["no-new-privs"].first, 1);
  EXPECT_EQ(got["pdeathsig"].first, SIGKILL) << "the user change must not clear the parent-death signal";
  if (geteuid() == 0) {
    // Started as root: user and group nobody for good, in an empty root.
    EXPECT_EQ(got["uid"].first, static_cast<long>(kUnprivilegedId));
    EXPECT_EQ(got["gid"].first, static_cast<long>(kUnprivilegedId));
    EXPECT_EQ(got["groups"].first, 0);
    EXPECT_EQ(got["setuid-root"].first, -1);
    EXPECT_EQ(got["list-root"].first, -1) << report;
  }
  if (geteuid() == 0 || landlockAvailable()) {
    // No file can be opened any more, not even for reading.
    EXPECT_EQ(got["open-after"].first, -1);
    EXPECT_EQ(got["open-etc-after"].first, -1);
  }
  EXPECT_EQ(got["fsize-limit"].first, 0);
  EXPECT_EQ(got["core-limit"].first, 0);

  // Nothing changed on disk.
  std::stringstream content;
  content << std::ifstream(keep).rdbuf();
  EXPECT_EQ(content.str(), "original");
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(t.dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"keep.txt", "other.txt"}));
  EXPECT_EQ(fs::status(other).permissions() & fs::perms::others_write, fs::perms::none);
}

// A worker of a scanner that does not run as root has nothing to drop: the
// sandbox still installs, and where the kernel has Landlock no file opens.
TEST(PhpDeepSandbox, UnprivilegedWorkerStillServesConfined) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user first";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)
      _exit(2);
    if (InstallSandbox(SandboxOptions{})) _exit(3);
    const bool opened = open("/etc/passwd", O_RDONLY) >= 0;
    _exit(opened && landlockAvailable() ? 4 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user change, 3: sandbox refused, 4: a file opened under Landlock";
}

TEST(PhpDeepSandbox, ForeignSyscallAbiEndsTheProcess) {
  // System calls of the i386 ABI (int 0x80) and of the x32 ABI would not pass
  // through the rules written for x86-64 numbers; the filter kills the process.
  struct Case {
    const char* name;
    long (*call)();
  };
  const Case cases[] = {
      {"i386 socket",
       [] {
         long ret;
         // 359 is socket on i386.
         asm volatile("int $0x80" : "=a"(ret) : "a"(359L), "b"(2L), "c"(1L), "d"(0L) : "memory");
         return ret;
       }},
      {"x32 socket", [] { return syscall(0x40000000L | SYS_socket, AF_INET, SOCK_STREAM, 0); }},
  };
  for (const Case& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Die by the signal itself, also where a sanitizer runtime catches SIGSEGV.
      signal(SIGSEGV, SIG_DFL);
      signal(SIGSYS, SIG_DFL);
      if (InstallSandbox(SandboxOptions{})) _exit(3);
      _exit(c.call() >= 0 ? 4 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // SIGSYS from the filter; a kernel without the i386 ABI answers int 0x80
    // with SIGSEGV. Either way the call never ran.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
    EXPECT_TRUE(WTERMSIG(status) == SIGSYS || WTERMSIG(status) == SIGSEGV) << c.name << ": signal " << WTERMSIG(status);
  }
}

}  // namespace

// Worker mode of this test program: "-stdin fake" serves with the stand-in,
// "-stdin fake-refuse" fails as an interpreter that does not start, "-stdin"
// runs the real worker.
int testWorkerMain(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "fake") {
    svrPhpDeepSvr([]() -> Result<std::unique_ptr<PhpDeepServer>> {
      return std::make_unique<PhpDeepServer>(std::make_unique<FakeRunner>());
    });
    return 0;
  }
  if (mode == "fake-refuse") {
    svrPhpDeepSvr(
        []() -> Result<std::unique_ptr<PhpDeepServer>> { return Error::New("PHP engine failed to initialize"); });
    return 0;
  }
  return RunPhpDeepWorker();
}

}  // namespace qz

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "-stdin") return qz::testWorkerMain(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
