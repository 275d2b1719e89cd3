// Thin wrappers over OpenSSL and zlib for the digests, ciphers and compression qz uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/io.h"

namespace qz {

std::string Md5Hex(std::string_view data);        // 32 lower-case hex digits
std::string Sha256Hex(std::string_view data);     // 64 lower-case hex digits
std::string Sha256Raw(std::string_view data);     // 32 bytes
std::string HexEncode(std::string_view raw);      // lower-case

// Incremental MD5 for streaming over a file.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  void Update(const void* p, size_t n);
  std::string HexDigest();  // finishes the digest

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// CRC-32 of gzip/zlib (reflected 0xEDB88320). `crc` continues an earlier value.
uint32_t Crc32(std::string_view data, uint32_t crc = 0);

// Standard base64 alphabet. `pad` selects '=' padding on encode; decode accepts
// the unpadded form when `padded` is false and the padded form otherwise.
std::string Base64Encode(std::string_view raw, bool pad = true);
Result<std::string> Base64Decode(std::string_view text, bool padded = true);

// AES-128/192/256 in CBC mode without padding removal (the caller decides).
Result<std::string> AesCbcDecryptRaw(std::string_view cipher, std::string_view key, std::string_view iv);
Result<std::string> AesCbcEncryptRaw(std::string_view plain, std::string_view key, std::string_view iv);

// Blowfish (64-bit blocks) in CBC mode, in place; data length must be a multiple of 8.
Error BlowfishCbcDecrypt(std::string& data, std::string_view key, std::string_view iv);
Error BlowfishCbcEncrypt(std::string& data, std::string_view key, std::string_view iv);

// Gzip (RFC 1952). Compress writes no file name, a zero time, XFL 2 at level 9, OS byte 255.
std::string GzipCompress(std::string_view data, int level = 9);
// Decompresses a whole gzip member. On a damaged body returns the bytes decoded so far and an error.
Result<std::string> GzipDecompress(std::string_view data);

// A Reader that gunzips another stream (or a memory range) while it is read.
// The gzip header is checked on creation, so a damaged header fails here.
Result<std::unique_ptr<Reader>> NewGzipReader(std::unique_ptr<Reader> src);
Result<std::unique_ptr<Reader>> NewGzipMemReader(const void* data, size_t size);

// Cryptographically random bytes.
std::string RandomBytes(size_t n);

}  // namespace qz
