// Decoder of the ASP script encoding.
//
// AspDecode copies a text stream to a writer and replaces every encoded block
// ("#@~^" length "==" text checksum "==^#~@") by its plain text. Line ends of
// the input are dropped; the only line breaks in the output are those that
// decoding produces. Optionally '%XX' escapes and '&name;' entities are
// translated first, and double-byte code pages are honoured inside blocks.
#pragma once

#include "common/error.h"
#include "common/io.h"

namespace qz {

// Options of one AspDecode call. The decoder writes into UrlDecode and
// HtmlDecode while it runs, so a record must not be shared between calls.
struct AspDecodeOptions {
  int UrlDecode = 0;            // 1: translate '%XX' before decoding (2: internal, one step after a translation)
  int HtmlDecode = 0;           // 1: translate '&name;' before decoding (2: as for UrlDecode)
  bool Verbose = false;         // progress messages on standard output
  bool ResumeAfterTag = false;  // after a block copy up to the next '>' and then the next '<'
  int CodePage = 0;             // 0, or the double-byte code page 932, 936, 949, 950 or 1361
};

// Result code of a call that stopped on an entity name of eight or more characters.
inline constexpr int kAspMnemonicTooLong = 10;

// Code and error of one call. The error is the last one recorded while decoding
// (a wrong checksum does not stop the decoder), or empty.
struct AspDecodeResult {
  int Code = 0;
  Error Err;
};

// Decodes `in` into `out`. Read errors count as the end of the input; write
// errors of `out` are ignored (the rest of the output is dropped).
AspDecodeResult AspDecode(AspDecodeOptions& opt, Reader& in, Writer& out);

}  // namespace qz
