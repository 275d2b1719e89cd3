/*
 * Looks up embedded entries by a linear scan of the generated table, comparing names exactly, and
 * opens the bytes as a reader. The entry's size field decides between plain and gzip reading.
 */
#include "rules/assets.h"

#include "common/crypto.h"

namespace qz::assets {

const staticFilesFile* Find(std::string_view name) {
  for (size_t i = 0; i < kStaticFileCount; ++i)
    if (kStaticFiles[i].name == name) return &kStaticFiles[i].file;
  return nullptr;
}

Result<std::unique_ptr<Reader>> OpenFile(const staticFilesFile& f) {
  // A nonzero size marks a stored gzip member, so the bytes go through a decompressing reader
  // instead of being read as they are.
  if (f.size != 0) return NewGzipMemReader(f.data.data(), f.data.size());
  return std::unique_ptr<Reader>(std::make_unique<MemReader>(f.data.data(), f.data.size()));
}

Result<std::unique_ptr<Reader>> Open(const std::string& name) {
  const staticFilesFile* f = Find(name);
  if (!f) return Error::New("Asset " + name + " not found");
  return OpenFile(*f);
}

}  // namespace qz::assets
