// The rule container: a compiled YARA rule set, Blowfish-CBC enciphered under
// the rule key, gzip-compressed and prefixed with a 40-byte header that holds
// the magic "QZSR" and a CRC-32 of the whole container.
//
// Layout (little-endian, packed):
//   0 "QZSR" | 4 Crc32 u32 | 8 HdrLen i32 (40) | 12 DatLen i32 | 16 RdLen i32 |
//   20 DatOffset i32 | 24 Time i64 | 32 Options u32 (0) | 36 RuleVer i32
// The payload (DatLen bytes at DatOffset) gunzips to an 8-byte IV followed by
// the enciphered rule set padded to a multiple of 8; RdLen is the rule set's
// length. The CRC-32 covers every byte of the container, trailing bytes
// included, with the Crc32 field taken as zero.
//
// The rule key is rebuilt on every use from two texts of the build settings:
// a base64 text (no padding) of 32 AES-128-CBC enciphered bytes and the
// 16-character AES key that is also the IV; the deciphered bytes, padding
// dropped, are the Blowfish key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/io.h"

namespace qz {

inline constexpr size_t kShellCryptHeaderSize = 40;

struct ShellCryptHeader {
  uint8_t Magic1 = 'Q', Magic2 = 'Z', Magic3 = 'S', Magic4 = 'R';
  uint32_t Crc32 = 0;
  int32_t HdrLen = 40;
  int32_t DatLen = 0;
  int32_t RdLen = 0;
  int32_t DatOffset = 40;
  int64_t Time = 0;
  uint32_t Options = 0;
  int32_t RuleVer = 0;

  // Reads the first 40 bytes of `data` (the caller checks the length).
  static ShellCryptHeader Decode(std::string_view data);
  // The 40 bytes of the header.
  std::string Encode() const;
};

// Turns a rule container, or a compiled rule set in the clear (magic "YARA",
// returned unchanged), into a stream of the compiled rule set. Reads `in` to
// its end; the returned stream owns its data. Errors: "invalid magic",
// "decrypt key error", "invalid read input file header", "invalid input file
// header", "expect crc=0x%x, but 0x%08x\n" (computed value first), "decrypt error".
Result<std::unique_ptr<Reader>> ruleDecrypt(Reader& in);

// Gunzips the payload and deciphers it with `key`: returns the bytes after the
// IV, not yet cut to RdLen. "invalid ciphertext length" when the gunzipped
// payload is shorter than 8 bytes or not a multiple of 8.
Result<std::string> decrypt(std::string_view payload, std::string_view key);

// Deciphers an unpadded base64 text with AES-128-CBC (key and IV from
// `aesKey`) and drops the padding; the rule key is built this way.
Result<std::string> DecryptToBase64(const std::string& b64, const std::string& aesKey);
// AES-CBC deciphering with the first 16 key bytes as IV; the last plain byte
// says how many bytes of padding to drop.
Result<std::string> AesDecrypt(std::string_view cipher, std::string_view key);

// The Blowfish rule key of this build.
Result<std::string> RuleKey();

// Packs a compiled rule set into a container under `key` (used by the rule
// packer and by tests). `iv` must be 8 bytes, or empty for a random one.
Result<std::string> PackRuleContainer(std::string_view rules, std::string_view key, int32_t ruleVer, int64_t time,
                                      std::string_view iv = {});

}  // namespace qz
