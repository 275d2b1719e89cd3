// qz-test-libs: qz_engine
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "common/crypto.h"
#include "engine/session.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::CompileRules;
using testing::TempDir;
using testing::WriteFile;

// The session tests' rules, and a black rule for decoded text.
const std::string kRules = std::string(testing::kMarkRules) + R"(
rule dec { meta: handle = 1 strings: $a = "DECODEDMARK" condition: $a }
)";

// A PHP decoder whose answers take longer for files named early in the walk,
// so that threads finish files out of walk order. It prints DECODEDMARK for
// files whose text holds "decodeme" and counts the calls running at once.
class SlowDecoder : public Decoder {
 public:
  Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override {
    std::string source;
    if (auto f = FileReader::Open(path); f.ok()) (void)ReadAll(*f.value, source);
    return decode(ctx, path, source, w);
  }
  Error decode(const ContextPtr&, const std::string& path, const std::string& source, Writer& w) {
    const int now = ++running_;
    int seen = maxRunning_.load();
    while (now > seen && !maxRunning_.compare_exchange_weak(seen, now)) {
    }
    const char digit = path[path.size() - 5];  // ".../fNN.php": the last digit of NN
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (9 - (digit - '0'))));
    std::string text;
    if (source.find("decodeme") != std::string::npos) text = "echo 'DECODEDMARK';";
    --running_;
    if (!text.empty()) return w.Write(text.data(), text.size());
    return Error();
  }
  // Answers later, like the deep client, so that a scanning thread of the pool
  // matches the plain file while the decoding runs.
  PendingDecode BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string source,
                                  Writer& w) override {
    return PendingDecode(std::async(std::launch::async, [this, ctx, name, source = std::move(source), &w] {
      return decode(ctx, name, source, w);
    }));
  }
  Error DecodeFromStream(const ContextPtr&, Reader&, Writer&) override { return Error::New("unused"); }
  void Destroy() override {}
  std::string Name() const override { return "slow"; }
  int MaxRunning() const { return maxRunning_.load(); }

 private:
  std::atomic<int> running_{0}, maxRunning_{0};
};

struct ScanRun {
  std::vector<std::string> verdicts;  // one line per verdict, in output order
  std::vector<int> percent;
  ScanRpt rpt;
  int64_t processCount = 0;
  int maxConcurrentDecodes = 0;
};

std::string line(const ScanResult& r) {
  return r.FileName + "|" + std::to_string(r.Type) + "|" + r.Rule + "|" + r.MD5 + "|" + std::to_string(r.Size) + "|" +
         r.Decoder + "|" + r.Ssdeep + "|" + std::to_string(r.Matched.size());
}

ScanRun scanWith(int threads, const std::string& root, const std::string& cache) {
  StringReader rr(CompileRules(kRules, std::string("1")));
  auto scanner = NewScanner(rr, nullptr);
  EXPECT_TRUE(scanner.ok());
  auto* dec = new SlowDecoder;
  scanner.value->Yara().SetPhpDecoder(std::unique_ptr<Decoder>(dec));
  ScanOption opt;
  opt.CacheName = cache;
  opt.ExcludeExts = {".skip"};
  auto made = scanner.value->NewScan(opt);
  EXPECT_TRUE(made.ok());
  auto* s = static_cast<NScan*>(made.value.get());
  s->SetScanThreads(threads);
  ScanRun run;
  s->PreScan({root});
  std::thread scanTask([&] { s->Scan(); });
  std::thread outTask([&] {
    while (auto r = s->Output().Pop()) run.verdicts.push_back(line(**r));
  });
  while (auto p = s->Percent().Pop()) run.percent.push_back(*p);
  outTask.join();
  scanTask.join();
  s->Close();
  run.rpt = s->Summary();
  run.processCount = s->ProcessCount();
  run.maxConcurrentDecodes = dec->MaxRunning();
  return run;
}

// A tree of black, suspicious, clean, decoded, skipped and large files.
void makeTree(const std::string& root) {
  for (int i = 0; i < 40; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    const std::string dir = root + "/d" + std::to_string(i % 3);
    switch (i % 6) {
      case 0:  // every other one is black both plain and decoded: the decoded verdict wins
        WriteFile(dir + "/f" + n + ".php", "<?php BLACKMARK " + n + (i % 12 ? "" : " // decodeme"));
        break;
      case 1:
        WriteFile(dir + "/f" + n + ".php", "<?php echo " + n + "; // decodeme");
        break;
      case 2:
        WriteFile(dir + "/f" + n + ".txt", "SUSPMARK " + n);
        break;
      case 3:
        WriteFile(dir + "/f" + n + ".skip", "BLACKMARK");
        break;
      case 4:
        WriteFile(dir + "/f" + n + ".php", "<?php echo 'clean';");
        break;
      case 5:
        WriteFile(dir + "/f" + n + ".js", std::string(9000 + i, 'q') + n);
        break;  // fuzzy hash formed
    }
  }
}

TEST(ParallelScan, SameOutputCountersAndProgressAsSequential) {
  TempDir dir;
  const std::string root = dir / "site";
  makeTree(root);
  ScanRun one = scanWith(1, root, dir / "none/cache.db");
  ASSERT_EQ(one.verdicts.size(), 33u);  // 40 files, 7 skipped by extension
  EXPECT_EQ(one.maxConcurrentDecodes, 1);
  const auto both = std::find_if(one.verdicts.begin(), one.verdicts.end(),
                                 [](const std::string& v) { return v.find("/f12.php|") != std::string::npos; });
  ASSERT_NE(both, one.verdicts.end());
  EXPECT_NE(both->find("|dec|"), std::string::npos) << *both;
  EXPECT_NE(both->find("|slow|"), std::string::npos) << *both;
  for (int threads : {2, 4, 7}) {
    SCOPED_TRACE(threads);
    ScanRun par = scanWith(threads, root, dir / "none/cache.db");
    EXPECT_EQ(par.verdicts, one.verdicts);
    EXPECT_EQ(par.percent, one.percent);
    EXPECT_EQ(par.processCount, 40);
    EXPECT_EQ(par.rpt.FileTotal, one.rpt.FileTotal);
    EXPECT_EQ(par.rpt.BlackCount, one.rpt.BlackCount);
    EXPECT_EQ(par.rpt.SuspCount, one.rpt.SuspCount);
    EXPECT_EQ(par.rpt.WhiteCount, one.rpt.WhiteCount);
    EXPECT_EQ(par.rpt.Matched, one.rpt.Matched);
    EXPECT_GT(par.maxConcurrentDecodes, 1);  // the decoder really was called side by side
  }
}

// More files than the reorder window holds, with the judging stage's queues
// full: the walk must wait for the window, never lose or reorder a file.
TEST(ParallelScan, TreeLargerThanReorderWindow) {
  TempDir dir;
  const std::string root = dir / "big";
  for (int i = 0; i < 700; ++i) WriteFile(root + "/" + std::to_string(100000 + i) + ".txt", i % 50 ? "x" : "BLACKMARK");
  ScanRun one = scanWith(1, root, dir / "none/cache.db");
  ScanRun par = scanWith(3, root, dir / "none/cache.db");
  ASSERT_EQ(one.verdicts.size(), 700u);
  EXPECT_EQ(par.verdicts, one.verdicts);
  EXPECT_EQ(par.percent, one.percent);
  EXPECT_EQ(par.rpt.BlackCount, 14);
}

TEST(ParallelScan, ThreadCountFromEnvironment) {
  const int online = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxScanThreads);
  struct Case {
    const char* value;  // nullptr: unset
    int want;
  };
  for (const Case& c : {Case{nullptr, online}, Case{"", online}, Case{"1", 1}, Case{"4", 4}, Case{"0", online},
                        Case{"-3", online}, Case{"2x", online}, Case{"1000", kMaxScanThreads}}) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("QZ_SCAN_THREADS", c.value, 1);
    } else {
      unsetenv("QZ_SCAN_THREADS");
    }
    EXPECT_EQ(ScanThreadsFromEnv(), c.want);
  }
  unsetenv("QZ_SCAN_THREADS");
}

}  // namespace
}  // namespace qz
