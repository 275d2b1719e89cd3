// libFuzzer target: the segments of a file's head and tail that are matched on
// their own (planted PHP blocks and server-page segments).
//
// The input is taken as a whole file; its head and tail windows are given as
// the scanner gives them, with a small window so that inputs of a few hundred
// bytes reach every path. Every segment must lie inside its window, be no
// longer than the window and never be the whole file.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/page_edges.h"
#include "engine/php_prefilter.h"

namespace {

void check(std::string_view file, std::string_view head, std::string_view tail, size_t max,
           const std::vector<std::string_view>& segments) {
  for (std::string_view s : segments) {
    const bool inHead = s.data() >= head.data() && s.data() + s.size() <= head.data() + head.size();
    const bool inTail = s.data() >= tail.data() && s.data() + s.size() <= tail.data() + tail.size();
    if (!inHead && !inTail) abort();
    if (s.size() > max || s.size() >= file.size() || s.empty()) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the window (16..271 bytes); the rest is the file.
  const size_t max = 16 + data[0];
  std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (file.size() <= max) return 0;  // the scanner only looks at files longer than the window
  const std::string_view head = file.substr(0, max), tail = file.substr(file.size() - max);
  check(file, head, tail, max, qz::PhpEdgeBlocks(head, tail, file.size(), max));
  check(file, head, tail, max, qz::ServerPageEdgeSegments(head, tail, file.size(), max, qz::PageCode::kBraces));
  check(file, head, tail, max, qz::ServerPageEdgeSegments(head, tail, file.size(), max, qz::PageCode::kKeywords));
  return 0;
}
