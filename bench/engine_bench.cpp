// Scans folders through one scan session, single-threaded, and prints the
// number of files and the elapsed time. Used by bench/engine_bench.sh.
//
//   engine_bench RULES.yarc [SSDEEP.csv] -- DIR...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/io.h"
#include "engine/session.h"

// Parses a rules path, an optional ssdeep path and, after "--", the folders. It then builds a
// scanner from the slurped files, opens one scan session with no cache and times PreScan through
// Scan. Two threads drain the session's output and progress queues while Scan runs on the main
// thread. Their loops end when Pop yields nothing, and they are joined only after Scan returns,
// before the session is closed and the counts printed.
int main(int argc, char** argv) {
  std::vector<std::string> dirs;
  std::string rulesPath, ssdeepPath;
  int i = 1;
  // Every argument before "--" after the first is taken as the ssdeep path, so a third one
  // replaces the second.
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (rulesPath.empty()) {
      rulesPath = argv[i];
    } else {
      ssdeepPath = argv[i];
    }
  }
  // The ++i steps past "--". Without a "--", i already equals argc, no folder is read and the
  // usage check fails.
  for (++i; i < argc; ++i) dirs.emplace_back(argv[i]);
  if (rulesPath.empty() || dirs.empty()) {
    std::fprintf(stderr, "usage: engine_bench RULES.yarc [SSDEEP.csv] -- DIR...\n");
    return 2;
  }
  auto slurp = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  qz::StringReader rules(slurp(rulesPath));
  qz::StringReader ssdeep(ssdeepPath.empty() ? std::string() : slurp(ssdeepPath));
  auto sc = qz::NewScanner(rules, ssdeepPath.empty() ? nullptr : &ssdeep);
  if (!sc.ok()) {
    std::fprintf(stderr, "rules: %s\n", sc.err.Text().c_str());
    return 1;
  }
  qz::ScanOption opt;
  opt.CacheName = "/nonexistent-dir/cache.db";  // no cache: the pass-through judger
  auto s = sc.value->NewScan(opt);
  auto start = std::chrono::steady_clock::now();
  s.value->PreScan(dirs);
  int64_t black = 0, susp = 0, out = 0;
  std::thread reader([&] {
    while (auto r = s.value->Output().Pop()) {
      ++out;
      if ((*r)->Type == qz::RTYPE_BLACK) ++black;
      if ((*r)->Type == qz::RTYPE_SUSP) ++susp;
    }
  });
  std::thread percent([&] {
    while (s.value->Percent().Pop()) {
    }
  });
  s.value->Scan();
  reader.join();
  percent.join();
  s.value->Close();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("files=%lld black=%lld suspicious=%lld seconds=%.3f\n", static_cast<long long>(out),
              static_cast<long long>(black), static_cast<long long>(susp), secs);
  return 0;
}
