// qz-test-libs: qz_engine
// Files over the scan limit: only their head and tail are matched, and
// nothing else of them is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "engine/session.h"
#include "engine/yara_scanner.h"
#include "engine_test_util.h"

namespace qz {
namespace {

using testing::kMarkRules;
using testing::ScannerFor;
using testing::TempDir;

// kMiB is 1048576, the number the session's log line reports for a limit of one MiB.
constexpr int64_t kMiB = 1 << 20;

// A sparse file of `size` bytes holding `mark` at `at`.
void sparseWithMark(const std::string& path, int64_t size, int64_t at, const std::string& mark) {
  // O_TRUNC empties the file each time, so the loop can reuse one path for every case.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate extends the file with a hole, so a 64 MiB case reads as zeros without writing them.
  ASSERT_EQ(ftruncate(fd, size), 0);
  // pwrite puts the mark at an absolute offset. An empty mark leaves a file of zeros only.
  if (!mark.empty()) ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), at), static_cast<ssize_t>(mark.size()));
  close(fd);
}

TEST(ScanLimit, OversizedFilesAreMatchedByHeadAndTailOnly) {
  TempDir dir;
  auto y = ScannerFor(kMarkRules);
  // A 3 MiB limit sets the head boundary the cases probe. The mark at 2 MiB minus 4 runs its 9
  // bytes past 2 MiB and goes unseen, so the head ends there.
  y->MaxScanSize = 3 * kMiB;
  struct Case {
    const char* name;
    int64_t size, at;
    const char* mark;
    RTYPE want;
    int64_t offset;  // of the reported match
  };
  // A file of exactly the limit counts as under it: size > MaxScanSize is the test for oversized.
  const Case cases[] = {
      {"under the limit: matched whole, mark in the middle", 3 * kMiB, 3 * kMiB / 2, "BLACKMARK", RTYPE_BLACK,
       3 * kMiB / 2},
      {"over: mark in the head", 64 * kMiB, 100, "BLACKMARK", RTYPE_BLACK, 100},
      {"over: mark in the tail, offset in the file", 64 * kMiB, 64 * kMiB - 50, "SUSPMARK", RTYPE_SUSP, 64 * kMiB - 50},
      {"over: mark in the middle is not read", 64 * kMiB, 32 * kMiB, "BLACKMARK", RTYPE_WHITE, 0},
      {"over: mark across the head's end is not seen", 64 * kMiB, 2 * kMiB - 4, "BLACKMARK", RTYPE_WHITE, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "f.php";
    sparseWithMark(path, c.size, c.at, c.mark);
    Result<ScanResult> r = y->ScanFile(path);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value.Type, c.want) << c.name;
    EXPECT_EQ(r.value.Size, c.size) << c.name;
    // No MD5 of a file that is not read whole.
    EXPECT_EQ(r.value.MD5.empty(), c.size > y->MaxScanSize) << c.name;
    if (c.want != RTYPE_WHITE) {
      ASSERT_FALSE(r.value.Matched.empty()) << c.name;
      // The tail's match reports its offset in the whole file, 64 MiB minus 50, not its place
      // within the tail.
      EXPECT_EQ(r.value.Matched[0].Offset, static_cast<uint64_t>(c.offset)) << c.name;
    }
  }
}

TEST(ScanLimit, SessionCountsAndLogsOversizedFiles) {
  TempDir dir;
  auto y = ScannerFor(kMarkRules);
  // With a 1 MiB limit, the 8 MiB file is oversized and the 1000-byte file is not. Both carry the
  // mark at offset 10, inside the head.
  y->MaxScanSize = kMiB;
  sparseWithMark(dir / "big.php", 8 * kMiB, 10, "BLACKMARK");
  sparseWithMark(dir / "small.php", 1000, 10, "BLACKMARK");
  std::string log;
  SetLogSink([&](const std::string& l) { log += l; });
  // NScanner takes shared ownership, so the unique scanner is moved into a shared_ptr first.
  std::shared_ptr<YaraScanner> shared(std::move(y));
  NScanner scanner(shared);
  ScanOption opt;
  opt.CacheName = dir / "cache.db";
  auto s = scanner.NewScan(opt);
  ASSERT_TRUE(s.ok());
  s.value->PreScan({dir.path()});
  int black = 0;
  // Both the output and the percent queues are drained on their own threads, so Scan cannot block
  // on a full queue.
  std::thread drain([&] {
    while (auto r = s.value->Output().Pop()) black += (*r)->Type == RTYPE_BLACK;
  });
  std::thread percent([&] {
    while (s.value->Percent().Pop()) {
    }
  });
  s.value->Scan();
  s.value->Close();
  drain.join();
  percent.join();
  SetLogSink(nullptr);
  EXPECT_EQ(black, 2);  // the big file's head still shows the mark
  // Only the 8 MiB file counts as oversized.
  EXPECT_EQ(static_cast<NScan&>(*s.value).OversizedCount(), 1);
  EXPECT_NE(log.find("1 files larger than the scan limit of 1048576 bytes were not matched whole"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace qz
