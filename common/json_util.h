// JSON text in the form peers and stored data expect: compact, invalid UTF-8
// replaced, and '<', '>', '&', U+2028, U+2029 written as \u escapes (the
// HTML-safe form the service side has always produced).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qz {

using ojson = nlohmann::ordered_json;

std::string JsonDump(const ojson& j);

}  // namespace qz
