// The check for a newer release, shared by the scan, version and update commands.
#pragma once

#include <string>

#include "common/error.h"

namespace qz {

// The address named in the hint after a failed version check when the build
// configures no product web address.
inline constexpr const char kProductSite[] = "https://qz.example.org";

// The product web address configured at build time (QZ_PRODUCT_SITE); empty
// when none is, and then the scan banner shows no address.
const std::string& ConfiguredProductSite();
// The address for hints: the configured one, else kProductSite.
std::string HelpSite();

// Asks the version-check address for the newest release number. Fails with the
// transport error, "Server InvalidResponse Code" for a status other than 200,
// or "not match version text" when the document names no version. An empty
// address (no such service) fails at once.
Result<std::string> checkNewVersion();

// The release number in a version document: the text after `"version":` and
// optional white space, from the opening double quote to the last double
// quote on the same line. Empty error on success.
Result<std::string> ExtractVersionText(const std::string& body);

// True when `newest` is a higher release than `current`. Both are read as three
// dot-separated decimal numbers; text after them is ignored and a part that
// cannot be read counts as 0.
bool IsNewerVersion(const std::string& newest, const std::string& current);

}  // namespace qz
