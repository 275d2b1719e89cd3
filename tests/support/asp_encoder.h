// Test-only encoder of the ASP script encoding: the inverse of AspDecode.
//
// It writes real encoded blocks from plain text so that tests round-trip code
// (plain -> encoded -> decoded) instead of relying on hand-made byte strings.
// Not part of the shipped program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/crypto.h"
#include "decoders/asp/asp_tables.h"

namespace qz::testing {

// A six-character length or checksum field: the first six base64 digits of
// the value's four bytes, least significant first.
inline std::string AspField(uint32_t v) {
  char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
               static_cast<char>(v >> 24)};
  return Base64Encode(std::string_view(b, 4)).substr(0, 6);
}

struct AspEncoded {
  std::string block;  // "#@~^" … "==^#~@"
  uint32_t length = 0;
  uint32_t checksum = 0;
};

// Encodes `plain` as one block. '\r', '\n', '<', '>' and '@' become escapes;
// bytes of 0x80 and above stay as they are: with `codePage` 0 a UTF-8 sequence
// counts one character, with a code page a lead byte takes its trail byte
// along. `checksumDelta` is added to the written checksum to make a corrupt block.
inline AspEncoded AspEncodeBlock(std::string_view plain, int codePage = 0, uint32_t checksumDelta = 0) {
  using namespace qz::asp;
  AspEncoded out;
  std::string body;
  uint32_t m = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(plain[i]);
    if (c >= 0x80) {
      body += static_cast<char>(c);
      if (codePage == 0) {
        if (c > 0xBF) ++out.length;  // continuation bytes 0x80-0xBF do not count
      } else {
        ++out.length;
        if (isLeadByte(codePage, c) && i + 1 < plain.size()) body += plain[++i];
      }
      continue;
    }
    char esc = 0;
    switch (c) {
      case '\r':
        esc = '#';
        break;
      case '\n':
        esc = '&';
        break;
      case '<':
        esc = '!';
        break;
      case '>':
        esc = '*';
        break;
      case '@':
        esc = '$';
        break;
      default:
        break;
    }
    if (esc) {
      body += '@';
      body += esc;
      out.length += 2;
    } else {
      int col = kColumnSequence[m % 64];
      uint8_t e;
      if (c == '\t') {
        e = kRawTriples[0][col];
      } else if (c < 0x20) {
        e = c;  // other control bytes decode to themselves
      } else {
        e = kRawTriples[c - kFirstPlain][col];
      }
      body += static_cast<char>(e);
      ++out.length;
    }
    out.checksum += c;
    ++m;
  }
  out.block =
      std::string(kMarker) + AspField(out.length) + "==" + body + AspField(out.checksum + checksumDelta) + "==^#~@";
  return out;
}

// An ASP page whose script is one encoded VBScript block.
inline std::string AspEncodePage(std::string_view script, int codePage = 0) {
  return "<%@ LANGUAGE = VBScript.Encode %>\r\n<%" + AspEncodeBlock(script, codePage).block + "%>\r\n";
}

}  // namespace qz::testing
