// Facts of a flagged file that the reports give besides its MD5: the SHA-256
// and the modification time, read through the descriptor the scan used.
#pragma once

#include <sys/stat.h>

#include "engine/verdict.h"

namespace qz {

// Sets r.MTime from `st` and r.SHA256 from the content of `fd` (read from
// offset 0), the open file that `r` judged. When r.MD5 is known and the
// content read now has another MD5 (the file changed while it was scanned),
// or the file cannot be read, SHA256 stays empty. A verdict without an MD5
// (a file over the scan limit, never read whole) gets no SHA-256 either.
void AddFileFacts(ScanResult& r, int fd, const struct stat& st);

}  // namespace qz
