// qz-test-libs: qz_engine
#include <gtest/gtest.h>

#include "engine/options.h"

namespace qz {
namespace {

// A non-empty include list decides alone: an extension is kept only if listed. The exclude list
// applies only when no include list is given. Both compare lower-cased text, non-ASCII letters
// included.
TEST(ScanOptions, ExtensionFilter) {
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<std::pair<std::string, bool>> files;  // path, skipped
  } cases[] = {
      {{".PHP"}, {}, {{"a.PhP", false}, {"a.asp", true}, {"README", true}}},
      {{".php"}, {".php"}, {{"x.php", false}, {"x.jsp", true}}},  // include wins, exclude ignored
      {{}, {}, {{"a.php", false}, {"Makefile", false}, {"x.JPG", false}}},
      {{}, {".jpg"}, {{"x.JPG", true}, {"x.jpeg", false}, {"Makefile", false}}},
      {{".\xC3\x89XT"}, {}, {{"f.\xC3\xA9xt", false}, {"f.\xC3\x89XT", false}, {"f.ext", true}}},  // .ÉXT
      {{""}, {}, {{"Makefile", false}, {"a.php", true}}},  // the empty extension listed
  };
  for (auto& c : cases) {
    ScanOption o;
    o.IncludeExts = c.include;
    o.ExcludeExts = c.exclude;
    // mustBuild must run after the lists are set and before SkipByExit. It lower-cases the lists
    // in place and builds the filter from them.
    o.mustBuild();
    // SkipByExit gets the extension from FileExt, so "README" is tested as "" and is skipped under
    // an include list lacking "".
    for (auto& [path, skipped] : c.files) EXPECT_EQ(o.SkipByExit(FileExt(path)), skipped) << path;
  }
  ScanOption o;
  o.IncludeExts = {".PHP", ".Jsp"};
  o.ExcludeExts = {".JPG"};
  o.mustBuild();
  EXPECT_EQ(o.IncludeExts, (std::vector<std::string>{".php", ".jsp"}));  // lists rewritten in place
  EXPECT_EQ(o.ExcludeExts, (std::vector<std::string>{".jpg"}));
  // Building again on lists that are already lower-cased yields the same filter.
  o.mustBuild();  // again, on the lower-cased lists
  EXPECT_FALSE(o.SkipByExit(".php"));
  // A copy keeps its own filter.
  ScanOption copy = o;
  o.IncludeExts.clear();
  // With both lists empty, nothing is skipped.
  o.mustBuild();
  EXPECT_TRUE(copy.SkipByExit(".asp"));
  EXPECT_FALSE(o.SkipByExit(".asp"));
}

// The extension runs from the last dot of the last path part, case kept. A dot in a directory name
// is ignored, and a name starting with a dot is all extension.
TEST(ScanOptions, FileExt) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"archive.tar.gz", ".gz"}, {".htaccess", ".htaccess"}, {"dir.d/file", ""}, {"/a/b/c.PHP", ".PHP"}, {"noext", ""},
      {"trailing.", "."}};
  for (const auto& c : cases) EXPECT_EQ(FileExt(c.path), c.ext) << c.path;
}

TEST(ScanOptions, LowerText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {".PHP", ".php"},
      {"\xC3\x89", "\xC3\xA9"},                  // É → é
      {"\xC4\xB0", "i"},                         // İ → i (simple mapping)
      {"\xCE\xA3", "\xCF\x83"},                  // Σ → σ
      {"\xD0\x96", "\xD0\xB6"},                  // Ж → ж
      {"\xE1\xBA\x9E", "\xC3\x9F"},              // ẞ → ß
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret capital long I
      {"\xFF\xC3", "\xFF\xC3"},                  // not UTF-8: bytes kept
      {"\xE4\xB8\xAD.ASP", "\xE4\xB8\xAD.asp"},
  };
  // LowerText maps multibyte letters too, and leaves bytes that are not valid UTF-8 as they are.
  for (const auto& c : cases) EXPECT_EQ(LowerText(c.in), c.out) << c.in;
}

// A name needs its leading slash and a slash after it. "/proc/" is skipped but "/proc" and
// "proc/1" are not, and /dev is skipped except for /dev/shm.
TEST(ScanOptions, SkipDirByName) {
  struct Case {
    const char* path;
    bool skip;
  } cases[] = {
      {"/proc/", true},        {"/proc/1", true},      {"/proc", false},        {"/dev/sda", true},
      {"/dev/shm", false},     {"/dev/shm/x", false},  {"/dev/shmem/x", false}, {"/var/www", false},
      {"/home/proc/x", false}, {"/lostfound/x", true}, {"/losttfound/x", true}, {"/lost+found/x", false},
      {"/sys/kernel", true},   {"/selinux/", true},    {"proc/1", false},       {"/lib64/x", false},
      {"/media/usb/", true},   {"/cgroup/a", true},    {"/sbin/x", true},       {"/net/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SkipDirByName(c.path), c.skip) << c.path;
}

}  // namespace
}  // namespace qz
