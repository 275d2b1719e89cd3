// The walk over a scan root. Folders are opened relative to their parent's
// descriptor (O_NOFOLLOW|O_DIRECTORY) and kept open while their entries are
// visited, so that each file is opened relative to the folder the walk
// listed it in (OpenScannedAt), never looked up by path again.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace qz {

// One regular file met by the walk. Valid only during the callback.
struct WalkEntry {
  int dirFd;                // the open folder holding it (AT_FDCWD for a root that is a file)
  const char* name;         // its name in that folder (the path itself for such a root)
  const std::string& path;  // root joined to the names below it, cleaned
  const struct stat& st;    // what fstatat (not following links) saw
};

// Visits every regular file under `root`, depth-first, the entries of each
// directory in ascending byte order. Symbolic links are never followed or
// handed on (a root that is a link yields nothing); directories that cannot be
// listed and entries that vanish are passed over. A root that is a regular
// file yields itself, as given.
void WalkFiles(const std::string& root, const std::function<void(const WalkEntry&)>& fn);

// WalkFiles giving only the paths.
void DoWalkDir(const std::string& root, const std::function<void(const std::string& path)>& fn);

}  // namespace qz
