// Corpus check of the deobfuscating interpreter (a measuring tool, not part
// of qz): runs every .php file under the given folders through the engine,
// each in a forked child with a time limit and resource limits, and reports
// the share of files whose output shows at least one decoded layer (an
// "eval(", "assert(" or "preg_replace(\"pattern," line; create_function
// bodies show as eval lines), the share whose output holds a sink line
// ("system($_REQ\"...\");", "new COM(...);", ...), the share with either,
// and the commonest reasons why code-building files showed no layer.
//
//   qz_php_corpus_check [-t seconds] [-v] [-o OUTDIR] DIR...
//
// With -o each file's output is saved as OUTDIR/<n>.txt ("<?php " first, as
// the scanner matches it) for matching the rules against decoded text.
//
// The children run hostile code: besides the engine's own stubs they get
// CPU, address-space and file-size (0) limits, no core files, run as the
// unprivileged user "nobody" when started as root, and work in an empty
// read-only folder. This is a measuring harness, not the worker sandbox.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "phpengine/engine.h"

namespace fs = std::filesystem;
using qz::phpengine::Engine;

namespace {

constexpr size_t kMaxOutput = 4 << 20;

struct Outcome {
  std::string output;
  bool timed_out = false;
  int signal = 0;
};

void ConfineChild(int seconds, const std::string& cwd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  struct rlimit cpu = {static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  struct rlimit zero = {0, 0};
  setrlimit(RLIMIT_FSIZE, &zero);
  setrlimit(RLIMIT_CORE, &zero);
  struct rlimit as = {1ull << 30, 1ull << 30};
  setrlimit(RLIMIT_AS, &as);
  signal(SIGXFSZ, SIG_IGN);
  if (chdir(cwd.c_str()) != 0) _exit(120);
  if (geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(121);
  }
  setrlimit(RLIMIT_NPROC, &zero);
}

Outcome RunOne(Engine* engine, const std::string& path, int seconds, const std::string& cwd) {
  Outcome result;
  int fds[2];
  if (pipe(fds) != 0) {
    result.signal = -1;
    return result;
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ConfineChild(seconds, cwd);
    auto out = engine->RunFile(path);
    const std::string& text = out.ok() ? out.value : out.err.Text();
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = write(fds[1], text.data() + off, text.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[65536];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    struct pollfd p = {fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      result.timed_out = r == 0;
      break;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    if (result.output.size() < kMaxOutput) result.output.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) result.signal = WTERMSIG(status);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) result.timed_out = true;
  return result;
}

bool HasLayer(const std::string& out) {
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    std::string_view line(out.data() + start, (nl == std::string::npos ? out.size() : nl) - start);
    // assert lines have no line feed of their own: look anywhere in the line.
    if (line.starts_with("eval(") || line.starts_with("preg_replace(\"pattern,") ||
        line.find("assert(") != std::string_view::npos)
      return true;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return false;
}

// A sink line of the decoded output: NAME(...); where NAME is a function name,
// "new Class", "Class->method" or "Class::method".
bool IsSinkLine(std::string_view line) {
  if (line.size() < 4 || line.substr(line.size() - 2) != ");") return false;
  size_t i = 0;
  if (line.starts_with("new ")) i = 4;
  size_t start = i;
  while (i < line.size()) {
    char c = line[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\\') {
      i++;
    } else if (line.compare(i, 2, "->") == 0 || line.compare(i, 2, "::") == 0) {
      i += 2;
    } else {
      break;
    }
  }
  if (i == start || i >= line.size() || line[i] != '(') return false;
  std::string_view name = line.substr(start, i - start);
  return name != "eval" && name != "assert" && !std::isdigit(static_cast<unsigned char>(name[0]));
}

bool HasSink(const std::string& out) {
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    std::string_view line(out.data() + start, (nl == std::string::npos ? out.size() : nl) - start);
    if (IsSinkLine(line)) return true;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return false;
}

// The source builds code at run time (a candidate for decoding).
bool IsCandidate(const std::string& src) {
  static const std::regex re(R"((\beval\s*\(|\bassert\s*\(|create_function|preg_replace\s*\())",
                             std::regex::icase | std::regex::optimize);
  return std::regex_search(src, re);
}

std::string Reason(const Outcome& o) {
  if (o.timed_out) return "time limit";
  if (o.signal) return "killed by signal " + std::to_string(o.signal);
  // The first fatal error, with names and quoted texts stripped so that
  // similar failures group together.
  static const std::regex fatal(R"((Fatal error|Parse error): (Uncaught )?([^\n]*))");
  std::smatch m;
  if (std::regex_search(o.output, m, fatal)) {
    std::string msg = m[3].str();
    msg = msg.substr(0, msg.find(" in /"));
    msg = std::regex_replace(msg, std::regex(R"("[^"]*")"), "\"...\"");
    msg = std::regex_replace(msg, std::regex(R"(\$\w+)"), "$var");
    msg = std::regex_replace(msg, std::regex(R"(, expecting .*)"), "");
    if (msg.size() > 100) msg = msg.substr(0, 100);
    return m[1].str() + ": " + msg;
  }
  if (o.output.find("$_POST[") != std::string::npos || o.output.find("$_GET[") != std::string::npos)
    return "ran, used request input, built no code";
  return "ran, built no code";
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 5;
  bool verbose = false;
  std::string outdir;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-t" && i + 1 < argc) {
      seconds = std::max(1, atoi(argv[++i]));
    } else if (a == "-v") {
      verbose = true;
    } else if (a == "-o" && i + 1 < argc) {
      outdir = argv[++i];
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.empty()) {
    fprintf(stderr, "usage: %s [-t seconds] [-v] [-o OUTDIR] DIR...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> files;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(d, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file()) continue;
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (ext == ".php") files.push_back(fs::absolute(it->path()).string());
    }
  }
  std::sort(files.begin(), files.end());

  char tmpl[] = "/tmp/qz_corpus_cwd_XXXXXX";
  std::string cwd = mkdtemp(tmpl);
  chmod(cwd.c_str(), 0555);

  auto engine = Engine::New();
  if (!engine.ok()) {
    fprintf(stderr, "%s\n", engine.err.Text().c_str());
    return 1;
  }
  size_t total = 0, layered = 0, sunk = 0, either = 0, candidates = 0, candidates_layered = 0;
  std::map<std::string, size_t> reasons;
  auto start = std::chrono::steady_clock::now();
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string src((std::istreambuf_iterator<char>(in)), {});
    bool cand = IsCandidate(src);
    Outcome o = RunOne(engine.value.get(), f, seconds, cwd);
    bool ok = HasLayer(o.output);
    bool sink = HasSink(o.output);
    if (!outdir.empty()) {
      std::ofstream(outdir + "/" + std::to_string(total) + ".txt", std::ios::binary) << "<?php " << o.output;
    }
    total++;
    layered += ok;
    sunk += sink;
    either += ok || sink;
    if (cand) {
      candidates++;
      candidates_layered += ok;
      if (!ok) reasons[Reason(o)]++;
    }
    if (verbose)
      printf("%s\t%s\t%s\t%s\n", ok ? "LAYER" : "none", sink ? "SINK" : "none", cand ? "candidate" : "plain",
             f.c_str());
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rmdir(cwd.c_str());

  auto pct = [&](size_t n) { return total ? 100.0 * n / total : 0.0; };
  printf("files: %zu, with a decoded layer: %zu (%.1f%%)\n", total, layered, pct(layered));
  printf("files with a sink line: %zu (%.1f%%)\n", sunk, pct(sunk));
  printf("files with a decoded layer or a sink line: %zu (%.1f%%)\n", either, pct(either));
  printf(
      "files that build code (eval/assert/create_function/preg_replace in the source): %zu, with a decoded layer: "
      "%zu (%.1f%%)\n",
      candidates, candidates_layered, candidates ? 100.0 * candidates_layered / candidates : 0);
  printf("time: %.1f s (%.1f ms per file)\n", secs, total ? 1000.0 * secs / total : 0);
  std::vector<std::pair<size_t, std::string>> sorted;
  for (auto& [r, n] : reasons) sorted.emplace_back(n, r);
  std::sort(sorted.rbegin(), sorted.rend());
  printf("commonest reasons among code-building files without a layer:\n");
  for (size_t i = 0; i < sorted.size() && i < 15; i++)
    printf("  %4zu  %s\n", sorted[i].first, sorted[i].second.c_str());
  return 0;
}
