// The embedded file store: the files qz carries inside its executable
// ("shell.rule", "ssdeep.rule", "zh-CN.yaml"), generated at build time by
// tools/qz_embed from data/ and the rule packer's container.
//
// Each entry is stored verbatim (size 0) or as one gzip member (size = the
// uncompressed length). Open hides the difference. The stored bytes live in
// the executable's read-only data and are never copied; the table is constant
// and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/io.h"

namespace qz::assets {

// One stored file.
struct staticFilesFile {
  std::string_view data;  // plain bytes, or a gzip member when size != 0
  std::string_view mime;  // always empty
  int64_t mtime = 0;      // modification time of the source file (Unix seconds)
  int64_t size = 0;       // 0: data is plain; otherwise the uncompressed length
  std::string_view hash;  // SHA-256 of the uncompressed file, lower-case hex
};

struct NamedFile {
  std::string_view name;
  staticFilesFile file;
};

// The generated table.
extern const NamedFile kStaticFiles[];
extern const size_t kStaticFileCount;

// The entry named exactly `name`, or nullptr.
const staticFilesFile* Find(std::string_view name);

// A new stream over the file named `name`, from its first byte. Errors:
// "Asset <name> not found"; for a compressed entry, a damaged gzip header is
// reported here and a damaged body by the stream's reads. The caller owns the
// stream.
Result<std::unique_ptr<Reader>> Open(const std::string& name);

// A new stream over one entry (Open without the look-up).
Result<std::unique_ptr<Reader>> OpenFile(const staticFilesFile& f);

}  // namespace qz::assets

namespace qz {
// The store's Open is also reachable as qz::Open.
using assets::Open;
}  // namespace qz
