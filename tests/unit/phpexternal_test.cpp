// qz-test-libs: qz_phpexternal qz_engine_core
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "decoders/phpexternal/command.h"
#include "decoders/phpexternal/php_decode.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

class PHPDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qz_phpext_XXXXXX";
    // A fatal assertion in SetUp skips the test body, so no test runs without its own temporary
    // directory.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Each test's files, scripts and any stray output are removed together with the directory, so
  // tests cannot see each other's files.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The ofstream is a temporary that closes at the end of its statement, so the content is on disk
  // before chmod sets the mode; the full path is returned for use as a program or input.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0644) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    chmod(p.c_str(), mode);
    return p;
  }
  // Returns an executable /bin/sh script whose body is the given shell text.
  std::string script(const std::string& name, const std::string& body) {
    return write(name, "#!/bin/sh\n" + body + "\n", 0755);
  }

  std::string dir_;
};

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds; only the difference between two calls means anything.
int openFds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

TEST_F(PHPDecodeTest, PrintsTheFileThroughTheProgram) {
  // The script copies its first argument's file to standard output and also writes to standard
  // error, so the test can show which stream reaches the writer.
  std::string prog = script("dec.sh", "cat \"$1\"; echo oops >&2");
  std::string php = write("a.php", "<?php eval($_POST['x']); ?>");
  auto dec = NewPHPDecode(prog, "PHP");
  EXPECT_EQ(dec->Name(), "PHP");
  StringWriter out;
  Error e = dec->DecodeFromFile(Context::Background(), php, out);
  EXPECT_TRUE(e.ok()) << e.Text();
  EXPECT_EQ(out.Data(), "<?php eval($_POST['x']); ?>");  // standard error is not part of it
}

TEST_F(PHPDecodeTest, PathReachesTheProgramUnchanged) {
  std::string prog = script("args.sh", "printf '%s|' \"$#\" \"$@\"");
  // The path holds a space, a semicolon, a command substitution, both quote kinds and a glob; any
  // shell parsing of it would change the argument count or create the pwned file.
  std::string odd = dir_ + "/a b;$(touch " + dir_ + "/pwned)'\"*.php";
  PHPDecode dec(prog, "PHP");
  StringWriter out;
  EXPECT_TRUE(dec.DecodeFromFile(Context::Background(), odd, out).ok());
  // "1|path|" means exactly one argument was passed and it arrived byte for byte.
  EXPECT_EQ(out.Data(), "1|" + odd + "|");
  EXPECT_NE(access((dir_ + "/pwned").c_str(), F_OK), 0);
}

TEST_F(PHPDecodeTest, Failures) {
  std::string php = write("a.php", "<?php echo 1;");
  struct Case {
    const char* name;
    std::string bin;
    std::string err;
    std::string out;
  } cases[] = {
      {"exit status 1 keeps what was printed", script("fail.sh", "echo partial; exit 1"), "exit status 1", "partial\n"},
      {"exit status 3", script("three.sh", "exit 3"), "exit status 3", ""},
      {"killed by a signal", script("segv.sh", "kill -SEGV $$"), "signal: Segmentation fault", ""},
      {"missing program", dir_ + "/nope", "fork/exec " + dir_ + "/nope: No such file or directory", ""},
      {"not executable", write("plain.sh", "#!/bin/sh\necho hi\n", 0644),
       "fork/exec " + dir_ + "/plain.sh: Permission denied", ""},
  };
  for (auto& c : cases) {
    // A fresh decoder and writer per case keep one case's output out of the next.
    PHPDecode dec(c.bin, "PHP");
    StringWriter out;
    Error e = dec.DecodeFromFile(Context::Background(), php, out);
    EXPECT_EQ(e.Text(), c.err) << c.name;
    EXPECT_EQ(out.Data(), c.out) << c.name;
  }
}

TEST_F(PHPDecodeTest, StreamGoesToStandardInput) {
  // With exec, cat replaces the shell and echoes whatever DecodeFromStream feeds to its standard
  // input.
  PHPDecode cat(script("cat.sh", "exec cat"), "PHP");
  StringReader in("<?php system($_GET['c']);");
  StringWriter out;
  EXPECT_TRUE(cat.DecodeFromStream(Context::Background(), in, out).ok());
  EXPECT_EQ(out.Data(), "<?php system($_GET['c']);");

  // A program given no stream argument sees no arguments; with DecodeFromFile the input is empty.
  PHPDecode count(script("count.sh", "printf '%s:' \"$#\"; wc -c"), "PHP");
  StringWriter out2;
  // x.php was never written; the path still arrives as the single argument and standard input is
  // empty, so the script prints "1:" and then wc -c prints 0.
  EXPECT_TRUE(count.DecodeFromFile(Context::Background(), dir_ + "/x.php", out2).ok());
  EXPECT_EQ(out2.Data(), "1:0\n");
}

TEST_F(PHPDecodeTest, LargeStreamsDoNotDeadlock) {
  // 8 MiB through standard input and back, while 8 MiB go to standard error.
  std::string big(8 << 20, 'x');
  // The string is 8 << 20 = 8388608 bytes, the same count head writes to standard error; a newline
  // every 4096 bytes gives the data line structure.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = '\n';
  // Standard error fills in the background while cat echoes standard input; far more than a pipe
  // buffer goes each way, so the call only finishes if all three pipes are serviced at the same
  // time.
  PHPDecode dec(script("both.sh", "head -c 8388608 /dev/zero >&2 & exec cat"), "PHP");
  StringReader in(big);
  StringWriter out;
  EXPECT_TRUE(dec.DecodeFromStream(Context::Background(), in, out).ok());
  EXPECT_EQ(out.Data().size(), big.size());
  // Compared with == so a mismatch does not print 8 MiB in the failure message.
  EXPECT_TRUE(out.Data() == big);

  // A program that ignores its input: the unread rest is dropped, no SIGPIPE kills us.
  PHPDecode quiet(script("quiet.sh", "echo done"), "PHP");
  StringReader in2(big);
  StringWriter out2;
  // The script exits without reading; feeding the rest of its input must fail quietly instead of
  // raising SIGPIPE in the test process, and the call still reports success.
  EXPECT_TRUE(quiet.DecodeFromStream(Context::Background(), in2, out2).ok());
  EXPECT_EQ(out2.Data(), "done\n");
}

TEST_F(PHPDecodeTest, ContextKillsTheProgram) {
  // exec makes sleep the process the decoder started, so killing that process ends the 30 s sleep.
  PHPDecode dec(script("slow.sh", "echo started; exec sleep 30"), "PHP");
  auto ctx = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    ctx->Cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  StringWriter out;
  Error e = dec.DecodeFromFile(ctx, dir_ + "/a.php", out);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  // The kill shows up as a signal error, and "started" written before it stays in the writer.
  EXPECT_EQ(e.Text(), "signal: killed");
  EXPECT_EQ(out.Data(), "started\n");

  // Same outcome when the context ends by a 200 ms deadline instead of an explicit cancel.
  auto deadline = Context::WithTimeout(Context::Background(), 200ms);
  t0 = std::chrono::steady_clock::now();
  StringWriter out2;
  e = dec.DecodeFromFile(deadline, dir_ + "/a.php", out2);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(e.Text(), "signal: killed");

  // An already ended context starts nothing.
  StringWriter out3;
  // ctx was cancelled above, so the call returns the context's own error and the program never
  // prints "started".
  e = dec.DecodeFromFile(ctx, dir_ + "/a.php", out3);
  EXPECT_TRUE(e.Is(Context::Canceled()));
  EXPECT_EQ(out3.Data(), "");
}

TEST_F(PHPDecodeTest, SuccessAfterTheDeadlineIsATimeout) {
  // The program exits 0 at once but leaves a background child holding its
  // output; the call stops waiting after a grace period, by which time the
  // deadline has passed.
  std::string prog = script("bg.sh", "echo hi; sleep 3 &");
  PHPDecode dec(prog, "PHP");
  auto ctx = Context::WithTimeout(Context::Background(), 300ms);
  auto t0 = std::chrono::steady_clock::now();
  StringWriter out;
  Error e = dec.DecodeFromFile(ctx, "/srv/x.php", out);
  // The bound stays below the 3 s background sleep, so the call returns without waiting for that
  // child to close the output.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms);
  EXPECT_EQ(e.Text(), "command " + prog + " /srv/x.php timed out");
  EXPECT_EQ(out.Data(), "hi\n");
}

TEST_F(PHPDecodeTest, NoDescriptorLeaksNoZombies) {
  int stray = open("/dev/null", O_RDONLY);  // not close-on-exec: must still not reach the program
  ASSERT_GE(stray, 0);
  // $$ is the script's own process, so this tests whether descriptor number stray is open inside
  // the program.
  std::string prog = script("fds.sh", "[ -e /proc/$$/fd/" + std::to_string(stray) + " ] && echo leaked; echo ok");
  PHPDecode dec(prog, "PHP");
  // Taken after stray was opened and compared before it is closed, so stray is counted both times
  // and any difference comes from the decoder.
  int before = openFds();
  for (int i = 0; i < 20; ++i) {
    StringWriter out;
    EXPECT_TRUE(dec.DecodeFromFile(Context::Background(), "/x.php", out).ok());
    EXPECT_EQ(out.Data(), "ok\n");
  }
  // A program that cannot be started must also release whatever it opened.
  PHPDecode failing(dir_ + "/missing", "PHP");
  StringWriter out;
  EXPECT_FALSE(failing.DecodeFromFile(Context::Background(), "/x.php", out).ok());
  EXPECT_EQ(openFds(), before);
  close(stray);
  int status;
  // With no children left, waitpid(-1) fails with ECHILD; an unreaped or still running child would
  // make it return a pid or 0 instead.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // every child was reaped
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(PHPDecodeTest, WriterErrorStopsTheProgram) {
  struct Failing : Writer {
    using Writer::Write;
    // The using-declaration keeps Writer's other Write overloads visible, since overriding one
    // overload would otherwise hide them.
    Error Write(const char*, size_t) override { return Error::New("disk full"); }
  } w;
  // Three shapes: finite output, an endless writer that is the program itself, and a shell that
  // runs yes and then exits 0; each must end within 5 s and return the writer's error.
  for (const char* body : {"head -c 4000000 /dev/zero", "exec yes", "yes; exit 0"}) {
    PHPDecode dec(script("lots.sh", body), "PHP");
    auto t0 = std::chrono::steady_clock::now();
    Error e = dec.DecodeFromFile(Context::Background(), "/x.php", w);
    EXPECT_EQ(e.Text(), "disk full") << body;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << body;
  }
}

}  // namespace
}  // namespace qz
