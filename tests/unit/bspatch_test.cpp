/*
 * Checks BsPatch against patches made by the external bsdiff command: real patches between random
 * buffers must rebuild the new bytes exactly, and damaged ones must fail with the text "corrupt
 * patch". The data come from std::mt19937 with fixed seeds, so every run sees the same bytes.
 * makePatch puts both inputs in a fresh temporary folder, runs bsdiff, reads the patch back and
 * removes the folder.
 */
#include "common/bspatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace qz {
namespace {

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const std::string& p, const std::string& d) {
  std::ofstream f(p, std::ios::binary);
  f << d;
}

// Makes a patch with Debian's bsdiff tool, so the applier is checked against
// the format as the update server produces it.
std::string makePatch(const std::string& oldData, const std::string& newData) {
  // mkdtemp replaces the six X's with a unique name and creates the folder, so parallel runs do
  // not share files.
  char dir[] = "/tmp/qz-bspatch-XXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string d = dir;
  writeFile(d + "/old", oldData);
  writeFile(d + "/new", newData);
  std::string cmd = "bsdiff " + d + "/old " + d + "/new " + d + "/patch";
  int rc = system(cmd.c_str());
  // An empty string stands for a failed bsdiff run; callers assert that the patch is non-empty
  // before using it.
  std::string patch = rc == 0 ? readFile(d + "/patch") : "";
  system(("rm -rf " + d).c_str());
  return patch;
}

std::string randomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

TEST(BsPatch, AppliesPatchesMadeByBsdiff) {
  std::mt19937 rng(7);
  std::string base = randomBytes(rng, 200000);
  std::string changed = base;
  for (int i = 0; i < 300; ++i) changed[rng() % changed.size()] ^= 0x5a;  // scattered edits
  changed.insert(5000, "inserted text in the middle");
  changed += randomBytes(rng, 3000);  // grown tail

  struct Case {
    const char* name;
    std::string oldData, newData;
  } cases[] = {
      {"edits", base, changed},
      {"identical", base, base},
      {"from one byte", "x", "brand new contents"},
      {"to one byte", base.substr(0, 100), "y"},
      {"shrunk", base, base.substr(1000, 5000)},
  };
  for (const auto& c : cases) {
    std::string patch = makePatch(c.oldData, c.newData);
    ASSERT_FALSE(patch.empty()) << c.name << ": bsdiff failed";
    auto r = BsPatch(c.oldData, patch);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.err.Text();
    EXPECT_EQ(r.value, c.newData) << c.name;
  }
}

TEST(BsPatch, DamagedPatchesFailCleanly) {
  std::mt19937 rng(11);
  std::string oldData = randomBytes(rng, 20000);
  std::string newData = oldData;
  newData.replace(100, 50, "changed");
  std::string good = makePatch(oldData, newData);
  // The damaged cases need the 32-byte header: an 8-byte magic, then three 8-byte integers at
  // offsets 8, 16 and 24.
  ASSERT_GE(good.size(), 32u);

  auto setInt = [](std::string p, size_t at, int64_t v) {
    // Writes v as the patch stores integers: the magnitude little endian over eight bytes, with
    // the sign in the top bit of the last byte; -1 becomes 01 00 00 00 00 00 00 80.
    uint64_t m = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[at + i] = static_cast<char>((m >> (8 * i)) & 0xff);
    if (v < 0) p[at + 7] = static_cast<char>(p[at + 7] | 0x80);
    return p;
  };
  struct Case {
    const char* name;
    std::string patch;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 31)},
      {"bad magic", "BSDIFF39" + good.substr(8)},
      {"truncated body", good.substr(0, good.size() / 2)},
      {"negative control length", setInt(good, 8, -1)},
      {"control length past the end", setInt(good, 8, static_cast<int64_t>(good.size()))},
      {"diff length past the end", setInt(good, 16, static_cast<int64_t>(good.size()))},
      {"huge new size", setInt(good, 24, int64_t{1} << 40)},
      {"new size larger than the blocks hold", setInt(good, 24, static_cast<int64_t>(newData.size()) + 1000)},
      {"garbage blocks", good.substr(0, 32) + std::string(good.size() - 32, 'x')},
  };
  for (const auto& c : cases) {
    // Each damage must give an error, never a result or a crash, and always the same text.
    auto r = BsPatch(oldData, c.patch);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.err.Text(), "corrupt patch") << c.name;
  }
}

}  // namespace
}  // namespace qz
