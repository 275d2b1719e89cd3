// Lexical path helpers (no file-system access).
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Lexical path clean-up: no ".", "..", doubled or trailing "/" ("" gives ".").
std::string CleanPath(std::string_view p);
// Joins two paths and cleans the result; an empty element is left out.
std::string JoinPath(std::string_view a, std::string_view b);
// The directory part of a path, cleaned ("." when there is none).
std::string DirOfPath(std::string_view p);

}  // namespace qz
