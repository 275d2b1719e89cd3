// The deep scan's cheap first look at a PHP file: does running it in the
// decoding interpreter have any chance of showing more than the file itself?
//
// The interpreter adds to a file's own text only what the file computes and
// runs: the code each eval/assert/create_function or /e replacement runs, a
// line for every call of a command, file-writing, mail, network, include or
// callback function (with its arguments as computed), calls of functions whose
// names are computed, shell commands in backticks, and the output of decoding
// functions. A file that names none of these functions and uses none of these
// constructs (anywhere: in code, strings, comments or the page around the
// code) gives nothing a rule could match beyond its own text, so the deep scan
// matches its plain text alone.
#pragma once

#include <string_view>
#include <vector>

namespace qz {

// True when the PHP source may show more when run by the decoding interpreter.
// False only when it shows no dynamic construct at all.
bool PhpNeedsDecoding(std::string_view src);

// Code planted in a larger PHP file most often sits in a block of its own at
// the file's start (<?php @eval(..); ?> before the original code) or end (a
// block appended after the last closing tag). Rules for small scripts judge
// such a block only when it is matched on its own. Given the first and the
// last bytes of a file of `size` bytes (head and tail, which may overlap when
// the file is short), returns its first PHP block when that closes within
// `head`, and its last one when that opens within `tail` and some of the file
// lies before it; each at most `maxBlock` bytes, never the whole file, and
// the same block once.
std::vector<std::string_view> PhpEdgeBlocks(std::string_view head, std::string_view tail, size_t size, size_t maxBlock);

}  // namespace qz
