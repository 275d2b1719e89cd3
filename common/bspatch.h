// Applies a patch in the bsdiff 4 format ("BSDIFF40") to a byte string.
//
// The patch comes from the network, so every length, offset and control
// value is checked before it is used: a patch that is damaged, truncated or
// hostile fails with "corrupt patch" and never reads or writes out of bounds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"

namespace qz {

// The largest result a patch may declare (an executable of qz is far smaller).
inline constexpr size_t kMaxPatchedSize = size_t{1} << 30;

Result<std::string> BsPatch(std::string_view oldData, std::string_view patch);

}  // namespace qz
