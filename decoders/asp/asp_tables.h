// Fixed tables of the ASP script encoding.
//
// Every table is computed at compile time and read-only afterwards, so any
// number of decoders may read them from any thread. The raw triples are the
// encoding itself (plain character -> encoded byte per column); the decoding
// tables are derived from them with a later row overwriting an earlier one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::asp {

// Start of an encoded block.
inline constexpr std::string_view kMarker = "#@~^";

// Which of the three tables decodes the character at position m (mod 64) of a block.
inline constexpr std::array<uint8_t, 64> kColumnSequence = {
    1, 2, 0, 1, 2, 0, 2, 0, 0, 2, 0, 2, 1, 0, 2, 0, 1, 0, 2, 0, 1, 1, 2, 0, 0, 2, 1, 0, 2, 0, 0, 2,
    1, 1, 0, 2, 0, 2, 0, 1, 0, 1, 1, 2, 0, 1, 0, 2, 1, 0, 2, 0, 1, 1, 2, 0, 0, 1, 1, 2, 0, 1, 0, 2};

// First plain code of the raw triples; the row 0x1F stands for the tab character.
inline constexpr uint8_t kFirstPlain = 0x1F;
inline constexpr uint8_t kLastPlain = 0x7F;

// Encoded byte of each plain code from 0x1F to 0x7F in columns 0, 1 and 2. The
// rows of '<', '>' and '@' hold the placeholder 0x3F: those characters are
// always written as escapes.
inline constexpr std::array<std::array<uint8_t, 3>, 97> kRawTriples = {{
    {0x64, 0x37, 0x69}, {0x50, 0x7E, 0x2C}, {0x22, 0x5A, 0x65}, {0x4A, 0x45, 0x72},  // 0x1F-0x22
    {0x61, 0x3A, 0x5B}, {0x5E, 0x79, 0x66}, {0x5D, 0x59, 0x75}, {0x5B, 0x27, 0x4C},  // 0x23-0x26
    {0x42, 0x76, 0x45}, {0x60, 0x63, 0x76}, {0x23, 0x62, 0x2A}, {0x65, 0x4D, 0x43},  // 0x27-0x2A
    {0x5F, 0x51, 0x33}, {0x7E, 0x53, 0x42}, {0x4F, 0x52, 0x20}, {0x52, 0x20, 0x63},  // 0x2B-0x2E
    {0x7A, 0x26, 0x4A}, {0x21, 0x54, 0x5A}, {0x46, 0x71, 0x38}, {0x20, 0x2B, 0x79},  // 0x2F-0x32
    {0x26, 0x66, 0x32}, {0x63, 0x2A, 0x57}, {0x2A, 0x58, 0x6C}, {0x76, 0x7F, 0x2B},  // 0x33-0x36
    {0x47, 0x7B, 0x46}, {0x25, 0x30, 0x52}, {0x2C, 0x31, 0x4F}, {0x29, 0x6C, 0x3D},  // 0x37-0x3A
    {0x69, 0x49, 0x70}, {0x3F, 0x3F, 0x3F}, {0x27, 0x78, 0x7B}, {0x3F, 0x3F, 0x3F},  // 0x3B-0x3E
    {0x67, 0x5F, 0x51}, {0x3F, 0x3F, 0x3F}, {0x62, 0x29, 0x7A}, {0x41, 0x24, 0x7E},  // 0x3F-0x42
    {0x5A, 0x2F, 0x3B}, {0x66, 0x39, 0x47}, {0x32, 0x33, 0x41}, {0x73, 0x6F, 0x77},  // 0x43-0x46
    {0x4D, 0x21, 0x56}, {0x43, 0x75, 0x5F}, {0x71, 0x28, 0x26}, {0x39, 0x42, 0x78},  // 0x47-0x4A
    {0x7C, 0x46, 0x6E}, {0x53, 0x4A, 0x64}, {0x48, 0x5C, 0x74}, {0x31, 0x48, 0x67},  // 0x4B-0x4E
    {0x72, 0x36, 0x7D}, {0x6E, 0x4B, 0x68}, {0x70, 0x7D, 0x35}, {0x49, 0x5D, 0x22},  // 0x4F-0x52
    {0x3F, 0x6A, 0x55}, {0x4B, 0x50, 0x3A}, {0x6A, 0x69, 0x60}, {0x2E, 0x23, 0x6A},  // 0x53-0x56
    {0x7F, 0x09, 0x71}, {0x28, 0x70, 0x6F}, {0x35, 0x65, 0x49}, {0x7D, 0x74, 0x5C},  // 0x57-0x5A
    {0x24, 0x2C, 0x5D}, {0x2D, 0x77, 0x27}, {0x54, 0x44, 0x59}, {0x37, 0x3F, 0x25},  // 0x5B-0x5E
    {0x7B, 0x6D, 0x7C}, {0x3D, 0x7C, 0x23}, {0x6C, 0x43, 0x6D}, {0x34, 0x38, 0x28},  // 0x5F-0x62
    {0x6D, 0x5E, 0x31}, {0x4E, 0x5B, 0x39}, {0x2B, 0x6E, 0x7F}, {0x30, 0x57, 0x36},  // 0x63-0x66
    {0x6F, 0x4C, 0x54}, {0x74, 0x34, 0x34}, {0x6B, 0x72, 0x62}, {0x4C, 0x25, 0x4E},  // 0x67-0x6A
    {0x33, 0x56, 0x30}, {0x56, 0x73, 0x5E}, {0x3A, 0x68, 0x73}, {0x78, 0x55, 0x09},  // 0x6B-0x6E
    {0x57, 0x47, 0x4B}, {0x77, 0x32, 0x61}, {0x3B, 0x35, 0x24}, {0x44, 0x2E, 0x4D},  // 0x6F-0x72
    {0x2F, 0x64, 0x6B}, {0x59, 0x4F, 0x44}, {0x45, 0x3B, 0x21}, {0x5C, 0x2D, 0x37},  // 0x73-0x76
    {0x68, 0x41, 0x53}, {0x36, 0x61, 0x58}, {0x58, 0x7A, 0x48}, {0x79, 0x22, 0x2E},  // 0x77-0x7A
    {0x09, 0x60, 0x50}, {0x75, 0x6B, 0x2D}, {0x38, 0x4E, 0x29}, {0x55, 0x3D, 0x3F},  // 0x7B-0x7E
    {0x51, 0x67, 0x2F},                                                              // 0x7F
}};

using DecodeTable = std::array<uint8_t, 128>;

// The three decoding tables: table j maps an encoded byte in column j to its
// plain character. Entries below 0x20 start as themselves, the rest as 0; the
// rows are then applied in ascending order, so a later row wins where two rows
// name the same encoded byte (0x3F decodes to 'S', '^' and '~').
constexpr std::array<DecodeTable, 3> maketrans() {
  std::array<DecodeTable, 3> t{};
  for (auto& table : t) {
    for (int b = 0; b < 128; ++b) table[b] = b < 0x20 ? static_cast<uint8_t>(b) : 0;
  }
  for (int p = kFirstPlain; p <= kLastPlain; ++p) {
    for (int j = 0; j < 3; ++j) {
      t[j][kRawTriples[p - kFirstPlain][j]] = p == kFirstPlain ? 0x09 : static_cast<uint8_t>(p);
    }
  }
  return t;
}
inline constexpr std::array<DecodeTable, 3> kDecodeTables = maketrans();

// Values of the standard base64 digits; every other byte is worth 0.
constexpr std::array<uint8_t, 128> makedigits() {
  std::array<uint8_t, 128> d{};
  for (int i = 0; i < 26; ++i) {
    d['A' + i] = static_cast<uint8_t>(i);
    d['a' + i] = static_cast<uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) d['0' + i] = static_cast<uint8_t>(52 + i);
  d['+'] = 62;
  d['/'] = 63;
  return d;
}
inline constexpr std::array<uint8_t, 128> kDigits = makedigits();

// Value of a six-character length or checksum field: the base64 reading of four
// bytes, least significant byte first. Bytes of 0x80 and above count as 0.
constexpr uint32_t decodeBase64(const uint8_t f[6]) {
  auto d = [&](int i) -> uint32_t { return f[i] < 0x80 ? kDigits[f[i]] : 0; };
  return (d(0) << 2) + (d(1) >> 4) + ((d(1) & 0xF) << 12) + ((d(2) >> 2) << 8) + ((d(2) & 3) << 22) + (d(3) << 16) +
         (d(4) << 26) + ((d(5) >> 4) << 24);
}

// The character an escape "@x" stands for.
constexpr uint8_t unescape(uint8_t c) {
  switch (c) {
    case '#':
      return 0x0D;
    case '&':
      return 0x0A;
    case '!':
      return '<';
    case '*':
      return '>';
    case '$':
      return '@';
    default:
      return c >= 0x80 ? c : '?';
  }
}

struct EntityMap {
  std::string_view entity;
  char mappedchar;
};

// HTML entity names the decoder knows, in search order.
inline constexpr std::array<EntityMap, 27> kEntityMap = {{
    {"excl", '!'}, {"quot", '"'},   {"num", '#'},    {"dollar", '$'}, {"percent", '%'}, {"amp", '&'},    {"apos", '\''},
    {"lpar", '('}, {"rpar", ')'},   {"ast", '*'},    {"plus", '+'},   {"comma", ','},   {"period", '.'}, {"colon", ':'},
    {"semi", ';'}, {"lt", '<'},     {"equals", '='}, {"gt", '>'},     {"quest", '?'},   {"commat", '@'}, {"lsqb", '['},
    {"rsqb", ']'}, {"lowbar", '_'}, {"lcub", '{'},   {"verbar", '|'}, {"rcub", '}'},    {"tilde", '~'},
}};

// The character an entity name (without '&' and ';') stands for; '?' if unknown.
constexpr char decodeMnemonic(std::string_view name) {
  for (const auto& e : kEntityMap) {
    if (e.entity == name) return e.mappedchar;
  }
  return '?';
}

// True when `c` starts a double-byte character in code page `cp`.
constexpr bool isLeadByte(int cp, uint8_t c) {
  switch (cp) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
      return c >= 0xA1 && c <= 0xFE;
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    case 1361:
      return (c >= 0x84 && c <= 0xD3) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xE0 && c <= 0xF9);
    default:
      return false;
  }
}

// Facts the tables must satisfy; a typing mistake in the triples breaks the build.
static_assert(kDecodeTables[0][0x3F] == 'S' && kDecodeTables[1][0x3F] == '^' && kDecodeTables[2][0x3F] == '~');
static_assert(kDecodeTables[0][0x3C] == 0 && kDecodeTables[1][0x3E] == 0);
static_assert(kDecodeTables[0][0x09] == '{' && kDecodeTables[1][0x09] == 'W' && kDecodeTables[2][0x09] == 'n');
static_assert(kDecodeTables[0][0x64] == 0x09 && kDecodeTables[0][0x05] == 0x05);
// Every character that is not written as an escape decodes back to itself in every column.
constexpr bool rowsRoundTrip() {
  for (int p = kFirstPlain; p <= kLastPlain; ++p) {
    if (p == '<' || p == '>' || p == '@') continue;
    for (int j = 0; j < 3; ++j) {
      if (kDecodeTables[j][kRawTriples[p - kFirstPlain][j]] != (p == kFirstPlain ? 0x09 : p)) return false;
    }
  }
  return true;
}
static_assert(rowsRoundTrip());

}  // namespace qz::asp
