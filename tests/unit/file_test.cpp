// The safe open of scanned files and the descriptor read helpers.
#include "common/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qz {
namespace {

namespace fs = std::filesystem;

class SafeOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder per test, removed in TearDown.
    char tmpl[] = "/tmp/qz-file-XXXXXX";
    dir = mkdtemp(tmpl);
    put("file.php", "<?php echo 1;\n");
    put("other.php", "other");
    put("outside.php", "<?php secret();\n");
    fs::create_symlink(dir / "outside.php", dir / "link.php");
    // A FIFO with no writer, which a plain blocking open would wait on.
    ASSERT_EQ(mkfifo((dir / "fifo.php").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.php");
    // Cases open relative to this folder descriptor unless they name another.
    dirFd.Reset(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirFd);
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  // Stats the entry without following links, as the walk sees it, so link.php gives the link's own
  // stat.
  struct stat lst(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(fstatat(dirFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0) << name;
    return st;
  }

  fs::path dir;
  UniqueFd dirFd;
};

TEST_F(SafeOpen, RefusesEverythingButTheRegularFileTheWalkSaw) {
  struct stat fileSt = lst("file.php"), otherSt = lst("other.php"), linkSt = lst("link.php");
  struct Case {
    const char* name;
    int at;                   // folder descriptor (-1: this test's folder)
    std::string file;         // name relative to it
    const struct stat* seen;  // what the walk saw (null: not checked)
    OpenRefusal want;
  };
  const int devFd = open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(devFd, 0);
  // other.php is opened but compared with file.php's stat, so its inode differs; gone.php does not
  // exist, so its open fails.
  const Case cases[] = {
      {"regular file, as seen", -1, "file.php", &fileSt, OpenRefusal::kOpened},
      {"regular file, nothing to compare", -1, "file.php", nullptr, OpenRefusal::kOpened},
      {"symbolic link (to a file outside)", -1, "link.php", &linkSt, OpenRefusal::kLink},
      {"symbolic link, not compared", -1, "link.php", nullptr, OpenRefusal::kLink},
      {"FIFO without a writer (must not block)", -1, "fifo.php", nullptr, OpenRefusal::kNotRegular},
      {"character device", devFd, "null", nullptr, OpenRefusal::kNotRegular},
      {"folder", -1, "folder.php", nullptr, OpenRefusal::kNotRegular},
      {"another file than the walk saw (inode changed)", -1, "other.php", &fileSt, OpenRefusal::kChanged},
      {"vanished", -1, "gone.php", &otherSt, OpenRefusal::kOpenFailed},
  };
  for (const Case& c : cases) {
    ScannedFile f;
    OpenRefusal why = OpenRefusal::kOpenFailed;
    // The shown name is passed apart from the name actually opened; messages and f.path carry it.
    Error e = OpenScannedAt(c.at >= 0 ? c.at : dirFd.Get(), c.file.c_str(), c.seen, "shown/" + c.file, f, &why);
    EXPECT_EQ(static_cast<int>(why), static_cast<int>(c.want)) << c.name << ": " << e.Text();
    EXPECT_EQ(e.ok(), c.want == OpenRefusal::kOpened) << c.name;
    EXPECT_EQ(f.fd.Valid(), c.want == OpenRefusal::kOpened) << c.name;
    // path is filled even when the open is refused.
    EXPECT_EQ(f.path, "shown/" + c.file) << c.name;
    // Each refusal's message names the shown path.
    if (!e.ok()) EXPECT_NE(e.Text().find("shown/" + c.file), std::string::npos) << c.name << ": " << e.Text();
  }
  close(devFd);
}

TEST_F(SafeOpen, OpenedFileIsBlockingReadOnlyAndReadThroughItsDescriptor) {
  ScannedFile f;
  ASSERT_TRUE(OpenScannedPath((dir / "file.php").string(), f).ok());
  const int fl = fcntl(f.fd.Get(), F_GETFL);
  // Blocking, read-only and close-on-exec, although the FIFO case shows the open itself does not
  // block.
  EXPECT_EQ(fl & O_NONBLOCK, 0);
  EXPECT_EQ(fl & O_ACCMODE, O_RDONLY);
  EXPECT_NE(fcntl(f.fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
  // "<?php echo 1;\n" is 14 bytes.
  EXPECT_EQ(f.Size(), 14);

  // The file is renamed away and replaced: the descriptor still reads the original.
  fs::rename(dir / "file.php", dir / "moved.php");
  put("file.php", "replacement");
  // The descriptor refers to the renamed file, not the name, so it still reads the old text.
  std::string whole;
  ASSERT_TRUE(ReadWhole(f.fd.Get(), 1024, whole));
  EXPECT_EQ(whole, "<?php echo 1;\n");
  std::string part;
  // Bytes 6 to 9 are "echo".
  ASSERT_TRUE(ReadAt(f.fd.Get(), 6, 4, part).ok());
  EXPECT_EQ(part, "echo");
  // Only bytes 10 to 13 exist, so 4 bytes come back with no error.
  ASSERT_TRUE(ReadAt(f.fd.Get(), 10, 100, part).ok());
  EXPECT_EQ(part, " 1;\n");  // shorter at the end of the file
  // ReadWhole left the offset at the end and ReadStream reads from the current offset, so the file
  // is rewound.
  ASSERT_EQ(lseek(f.fd.Get(), 0, SEEK_SET), 0);
  std::string streamed;
  ASSERT_TRUE(ReadStream(f.fd.Get(), [&](std::string_view p) {
                streamed += p;
                return true;
              }).ok());
  EXPECT_EQ(streamed, whole);
  ASSERT_EQ(lseek(f.fd.Get(), 0, SEEK_SET), 0);
  // A cap of 13 is one byte short of the 14-byte file, so ReadWhole fails.
  EXPECT_FALSE(ReadWhole(f.fd.Get(), 13, whole));  // one byte over the cap
}

TEST(UniqueFd, ClosesOnceAndMoves) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[1]);
  {
    UniqueFd a(p[0]);
    UniqueFd b(std::move(a));
    // Moving empties the source, so only one owner closes the descriptor.
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), p[0]);
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.Get(), p[0]);
    EXPECT_GE(fcntl(p[0], F_GETFD), 0);
  }
  // fcntl fails once the descriptor is closed.
  EXPECT_EQ(fcntl(p[0], F_GETFD), -1);  // closed when the last owner went
}

TEST(ErrnoText, OneFormatter) {
  EXPECT_EQ(ErrnoText("open /x", ENOENT), "open /x: No such file or directory");
  // PathError puts operation and path before the errno text, written in lower case.
  EXPECT_EQ(PathError("open", "/x", EACCES).Text(), "open /x: permission denied");
}

}  // namespace
}  // namespace qz
