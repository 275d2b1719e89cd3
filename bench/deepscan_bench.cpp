// Benchmark driver of deep decoding: decodes a list of PHP files through the
// deep-decode client, either with long-lived workers (as deepscan does) or
// with a fresh worker process, and so a fresh interpreter, for every file
// (the baseline). Prints files per second.
//
//   deepscan_bench reuse|fresh LISTFILE [WORKERS]
//   deepscan_bench show FILE...      (prints each file's decoded output)
//
// The program is its own worker executable (started with -stdin).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/io.h"
#include "decoders/phpdeep/client.h"
#include "decoders/phpdeep/worker.h"

int main(int argc, char** argv) {
  using namespace qz;
  if (argc > 1 && std::string(argv[1]) == "-stdin") return RunPhpDeepWorker();
  if (argc > 2 && std::string(argv[1]) == "show") {
    PhpDeepClient c;
    c.Start(1, {"-stdin"});
    for (int i = 2; i < argc; i++) {
      StringWriter w;
      Error e = c.DecodeFromFile(Context::Background(), argv[i], w);
      printf("=== %s%s%s\n%s\n", argv[i], e ? ": " : "", e.Text().c_str(), w.Data().c_str());
    }
    c.Destroy();
    return 0;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: %s reuse|fresh LISTFILE [WORKERS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const int workers = argc > 3 ? std::stoi(argv[3]) : 1;
  std::vector<std::string> files;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.push_back(line);

  size_t failed = 0, bytes = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (mode == "reuse") {
    PhpDeepClient c;
    c.Start(workers, {"-stdin"});
    for (const auto& f : files) {
      StringWriter w;
      if (c.DecodeFromFile(Context::Background(), f, w)) failed++;
      bytes += w.Data().size();
    }
    c.Destroy();
  } else {
    for (const auto& f : files) {
      PhpDeepClient c;
      c.Start(1, {"-stdin"});
      StringWriter w;
      if (c.DecodeFromFile(Context::Background(), f, w)) failed++;
      bytes += w.Data().size();
      c.Destroy();
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("%s: %zu files in %.2f s = %.1f files/s (%zu failed or timed out, %zu bytes of output)\n", mode.c_str(),
         files.size(), secs, files.size() / secs, failed, bytes);
  return 0;
}
