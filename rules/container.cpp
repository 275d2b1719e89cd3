/*
 * Reads rule containers. ruleDecrypt reads the whole input and passes a clear "YARA" rule set
 * through unchanged. Otherwise it decodes the 40-byte header field by field from little-endian
 * bytes and checks the header against the buffer length and a CRC-32. It then gunzips the payload
 * and deciphers it with Blowfish-CBC. The Blowfish key is AES-deciphered from the build settings
 * on every call. Encode writes the same offsets that Decode reads, so the two are inverses.
 */
#include "rules/container.h"

#include <cstdio>
#include <cstring>

#include "build_settings.h"
#include "common/crypto.h"

namespace qz {

namespace {

// Builds the value least significant byte first; for example bytes 28 00 00 00 at `off` give 40.
// The caller must ensure off + sizeof(T) lies within d.
template <class T>
T getLE(std::string_view d, size_t off) {
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    v |= static_cast<T>(static_cast<T>(static_cast<uint8_t>(d[off + i])) << (8 * i));
  return v;
}

template <class T>
void putLE(std::string& d, T v) {
  using U = std::make_unsigned_t<T>;
  // Converting to the unsigned type first keeps the shifts well defined for negative values; an
  // int32 of -1 writes four 0xff bytes.
  U u = static_cast<U>(v);
  for (size_t i = 0; i < sizeof(T); ++i) d += static_cast<char>((u >> (8 * i)) & 0xff);
}

}  // namespace

ShellCryptHeader ShellCryptHeader::Decode(std::string_view d) {
  ShellCryptHeader h;
  h.Magic1 = static_cast<uint8_t>(d[0]);
  h.Magic2 = static_cast<uint8_t>(d[1]);
  h.Magic3 = static_cast<uint8_t>(d[2]);
  h.Magic4 = static_cast<uint8_t>(d[3]);
  h.Crc32 = getLE<uint32_t>(d, 4);
  h.HdrLen = static_cast<int32_t>(getLE<uint32_t>(d, 8));
  h.DatLen = static_cast<int32_t>(getLE<uint32_t>(d, 12));
  h.RdLen = static_cast<int32_t>(getLE<uint32_t>(d, 16));
  h.DatOffset = static_cast<int32_t>(getLE<uint32_t>(d, 20));
  h.Time = static_cast<int64_t>(getLE<uint64_t>(d, 24));
  h.Options = getLE<uint32_t>(d, 32);
  h.RuleVer = static_cast<int32_t>(getLE<uint32_t>(d, 36));
  return h;
}

std::string ShellCryptHeader::Encode() const {
  std::string d;
  d.reserve(kShellCryptHeaderSize);
  d += static_cast<char>(Magic1);
  d += static_cast<char>(Magic2);
  d += static_cast<char>(Magic3);
  d += static_cast<char>(Magic4);
  putLE(d, Crc32);
  putLE(d, HdrLen);
  putLE(d, DatLen);
  putLE(d, RdLen);
  putLE(d, DatOffset);
  putLE(d, Time);
  putLE(d, Options);
  putLE(d, RuleVer);
  return d;
}

Result<std::string> AesDecrypt(std::string_view cipher, std::string_view key) {
  // The IV is the first 16 bytes of the key, or the whole key when it is shorter.
  auto plain = AesCbcDecryptRaw(cipher, key, key.substr(0, key.size() < 16 ? key.size() : 16));
  if (!plain.ok()) return plain.err;
  std::string& p = plain.value;
  if (p.empty()) return p;
  // The last byte counts the padding bytes. A 32-byte plain text ending in 3 comes back as 29
  // bytes; only a count larger than the text is rejected.
  size_t pad = static_cast<uint8_t>(p.back());
  if (pad > p.size()) return Error::New("invalid padding size " + std::to_string(pad));
  p.resize(p.size() - pad);
  return p;
}

Result<std::string> DecryptToBase64(const std::string& b64, const std::string& aesKey) {
  auto raw = Base64Decode(b64, /*padded=*/false);
  if (!raw.ok()) return raw.err;
  return AesDecrypt(raw.value, aesKey);
}

Result<std::string> RuleKey() { return DecryptToBase64(settings::kRuleKeyB64, settings::kRuleAesKey); }

Result<std::string> decrypt(std::string_view payload, std::string_view key) {
  auto gz = NewGzipMemReader(payload.data(), payload.size());
  if (!gz.ok()) return gz.err;
  std::string plain;
  // A damaged body is not an error by itself: what was decompressed before it is used.
  (void)ReadAll(*gz.value, plain);
  // After the 8-byte IV, the rest must be whole 8-byte Blowfish blocks. For example, 40 gunzipped
  // bytes leave 32 bytes of cipher text.
  if (plain.size() < 8 || plain.size() % 8 != 0) return Error::New("invalid ciphertext length");
  std::string iv = plain.substr(0, 8);
  plain.erase(0, 8);
  if (Error e = BlowfishCbcDecrypt(plain, key, iv)) return e;
  return plain;
}

Result<std::unique_ptr<Reader>> ruleDecrypt(Reader& in) {
  std::string data;
  if (Error e = ReadAll(in, data)) return e;
  // The clear-text check comes before the key is built, so a plain rule set needs no key at all.
  if (data.size() >= 4 && data.compare(0, 4, "YARA") == 0)
    return std::unique_ptr<Reader>(std::make_unique<StringReader>(std::move(data)));
  if (data.size() < 4 || data.compare(0, 4, "QZSR") != 0) return Error::New("invalid magic");

  auto key = RuleKey();
  if (!key.ok()) return Error::Wrap("decrypt key error", key.err);

  if (data.size() < kShellCryptHeaderSize) return Error::New("invalid read input file header");
  ShellCryptHeader h = ShellCryptHeader::Decode(data);
  // The sum is taken in 64 bits so that two large int32 fields cannot overflow while being checked
  // against the buffer size.
  if (h.DatOffset < 0 || h.DatLen < 0 || h.RdLen < 0 ||
      static_cast<int64_t>(h.DatOffset) + static_cast<int64_t>(h.DatLen) > static_cast<int64_t>(data.size()))
    return Error::New("invalid input file header");

  // The stored sum was computed with the Crc32 field at offsets 4 to 7 taken as zero, so those
  // bytes are zeroed in the local copy before hashing.
  memset(data.data() + 4, 0, 4);
  uint32_t crc = Crc32(data);
  if (crc != h.Crc32) {
    char msg[64];
    snprintf(msg, sizeof msg, "expect crc=0x%x, but 0x%08x\n", crc, h.Crc32);
    return Error::New(msg);
  }

  auto plain = decrypt(std::string_view(data).substr(static_cast<size_t>(h.DatOffset), static_cast<size_t>(h.DatLen)),
                       key.value);
  if (!plain.ok()) return Error::Wrap("decrypt error", plain.err);
  // RdLen cuts off the block padding; a 29-byte rule set padded to 32 comes back as 29 bytes, and
  // a larger RdLen leaves the text unchanged.
  if (static_cast<size_t>(h.RdLen) < plain.value.size()) plain.value.resize(static_cast<size_t>(h.RdLen));
  return std::unique_ptr<Reader>(std::make_unique<StringReader>(std::move(plain.value)));
}

}  // namespace qz
