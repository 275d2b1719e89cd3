// Old-style script blocks: PHP 5 ran code in <script language="php"> ...
// </script>; PHP 8 prints such blocks as text. Scripts are rewritten to use
// ordinary PHP tags before they run.
#pragma once

#include <string>

namespace qz::phpengine {

// Replaces every <script language="php"> opening tag (any case; the value
// bare, single- or double-quoted; white space as PHP 5 allowed it) by "<?php "
// and the next "</script>" after it by "?>". Returns false and leaves *out
// untouched when the text has no such block.
bool RewriteScriptTags(const std::string& in, std::string* out);

}  // namespace qz::phpengine
