#include "engine/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/path.h"

namespace qz {

namespace {

using WalkFn = std::function<void(const WalkEntry&)>;

// Opens a directory without following a link in its last component.
int openDirAt(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Levels of the walk that keep their folder open while walking a subfolder:
// at most 64, and at most an eighth of the descriptor limit, so that the scan
// keeps enough descriptors for the files it opens.
int heldDirLevels() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 64;
  return static_cast<int>(std::clamp<rlim_t>(rl.rlim_cur / 8, 1, 64));
}

// Walks the directory open at `fd` (taken over), whose cleaned path is `dir`,
// `depth` levels below the root. The upper levels keep their folder open while
// they walk a subfolder, so that nothing is looked up by path again. Deeper
// ones, and any level when the process runs out of descriptors, let their own
// descriptor go, walk the subfolder by path and open themselves again by path
// to go on: a deep tree is walked whole and leaves descriptors for the scan.
void walkOpenDir(int fd, const std::string& dir, int depth, int held, const WalkFn& fn) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end());  // byte order: char_traits<char> compares as unsigned
  const std::string prefix = dir == "." ? "" : dir == "/" ? "/" : dir + "/";
  for (const std::string& name : names) {
    if (!d) {  // let go for a subfolder: open this folder again
      const int again = openDirAt(AT_FDCWD, dir.c_str());
      if (again < 0 || !(d = ::fdopendir(again))) {
        if (again >= 0) ::close(again);
        return;  // gone or out of reach meanwhile: the rest of it is passed over
      }
    }
    const int dfd = ::dirfd(d);
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    if (S_ISREG(st.st_mode)) {
      const std::string path = prefix + name;
      fn(WalkEntry{dfd, name.c_str(), path, st});
    } else if (S_ISDIR(st.st_mode)) {
      int cfd = depth < held ? openDirAt(dfd, name.c_str()) : -1;
      if (depth >= held || (cfd < 0 && (errno == EMFILE || errno == ENFILE))) {
        ::closedir(d);
        d = nullptr;
        cfd = openDirAt(AT_FDCWD, (prefix + name).c_str());
      }
      if (cfd >= 0) walkOpenDir(cfd, prefix + name, depth + 1, held, fn);  // unreadable: passed over
    }
  }
  if (d) ::closedir(d);
}

}  // namespace

void WalkFiles(const std::string& root, const WalkFn& fn) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    fn(WalkEntry{AT_FDCWD, root.c_str(), root, st});
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  walkOpenDir(fd, CleanPath(root), 0, heldDirLevels(), fn);
}

void DoWalkDir(const std::string& root, const std::function<void(const std::string& path)>& fn) {
  WalkFiles(root, [&](const WalkEntry& e) { fn(e.path); });
}

}  // namespace qz
