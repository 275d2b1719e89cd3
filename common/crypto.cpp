// Low-level Blowfish (BF_*) is the only Blowfish a static libcrypto offers.
#define OPENSSL_API_COMPAT 0x10100000L
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "common/crypto.h"

#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>

namespace qz {

// Lowercase hex, two characters per byte with the high nibble first: byte 0xA5 gives "a5", and
// empty input gives an empty string.
std::string HexEncode(std::string_view raw) {
  static const char* d = "0123456789abcdef";
  std::string o;
  o.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    o += d[c >> 4];
    o += d[c & 15];
  }
  return o;
}

// Keeps the OpenSSL digest context out of the header; the constructor creates it and the
// destructor frees it.
struct Md5Stream::Impl {
  EVP_MD_CTX* ctx = nullptr;
};
Md5Stream::Md5Stream() : impl_(new Impl) {
  impl_->ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr);
}
Md5Stream::~Md5Stream() { EVP_MD_CTX_free(impl_->ctx); }
void Md5Stream::Update(const void* p, size_t n) { EVP_DigestUpdate(impl_->ctx, p, n); }
// Finalises the digest, so every Update must come before this call. MD5 yields 16 bytes, which
// become 32 hex characters.
std::string Md5Stream::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(impl_->ctx, md, &len);
  return HexEncode(std::string_view(reinterpret_cast<char*>(md), len));
}

std::string Md5Hex(std::string_view data) {
  Md5Stream m;
  m.Update(data.data(), data.size());
  return m.HexDigest();
}

// Returns the 32 raw digest bytes; Sha256Hex encodes them as 64 hex characters.
std::string Sha256Raw(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(md), len);
}
std::string Sha256Hex(std::string_view data) { return HexEncode(Sha256Raw(data)); }

// zlib's crc32 takes a uInt length, so the input is fed in pieces of at most 2^30 bytes. Passing a
// previous result as crc continues it: Crc32(b, Crc32(a, c)) equals one call over a followed by b,
// starting from c.
uint32_t Crc32(std::string_view data, uint32_t crc) {
  uLong c = crc;
  const Bytef* p = reinterpret_cast<const Bytef*>(data.data());
  size_t n = data.size();
  while (n > 0) {
    uInt chunk = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    c = crc32(c, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(c);
}

// Uses the standard alphabet, turning each 3 input bytes into 4 characters. A 1-byte tail gives 2
// characters and a 2-byte tail gives 3, with "==" or "=" added only when pad is set. So 5 bytes
// give 8 characters padded and 7 unpadded.
std::string Base64Encode(std::string_view raw, bool pad) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  size_t i = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(raw.data());
  for (; i + 2 < raw.size(); i += 3) {
    uint32_t v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
    o += a[v >> 18];
    o += a[(v >> 12) & 63];
    o += a[(v >> 6) & 63];
    o += a[v & 63];
  }
  size_t rest = raw.size() - i;
  if (rest == 1) {
    uint32_t v = s[i] << 16;
    o += a[v >> 18];
    o += a[(v >> 12) & 63];
    if (pad) o += "==";
  } else if (rest == 2) {
    uint32_t v = (s[i] << 16) | (s[i + 1] << 8);
    o += a[v >> 18];
    o += a[(v >> 12) & 63];
    o += a[(v >> 6) & 63];
    if (pad) o += "=";
  }
  return o;
}

// Accumulates 6 bits per character and emits a byte whenever 8 are held; any remainder under 8
// bits is dropped, so "TQ" decodes to one byte.
Result<std::string> Base64Decode(std::string_view text, bool padded) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  size_t n = text.size();
  if (padded) {
    // Padded text must be whole 4-character groups, and the error names the start of the last
    // incomplete group: length 10 reports byte 8. At most two trailing "=" are stripped; any other
    // "=" fails as an illegal character.
    if (n % 4 != 0) return Error::New("illegal base64 data at input byte " + std::to_string(n - n % 4));
    while (n > 0 && text[n - 1] == '=' && text.size() - n < 2) --n;
  } else if (n % 4 == 1) {
    // A lone final character carries only 6 bits, less than a byte, so unpadded lengths of 4k+1
    // are rejected at their last character.
    return Error::New("illegal base64 data at input byte " + std::to_string(n - 1));
  }
  std::string o;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    int v = val(text[i]);
    if (v < 0) return Error::New("illegal base64 data at input byte " + std::to_string(i));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      o += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return o;
}

// Key length selects AES-128, -192 or -256, and only the first 16 IV bytes are used. Padding is
// off, so the input must be whole 16-byte blocks and the output has the input's length. out keeps
// one extra block for the final call.
static Result<std::string> aesCbc(std::string_view in, std::string_view key, std::string_view iv, bool enc) {
  const EVP_CIPHER* c = nullptr;
  switch (key.size()) {
    case 16: c = EVP_aes_128_cbc(); break;
    case 24: c = EVP_aes_192_cbc(); break;
    case 32: c = EVP_aes_256_cbc(); break;
    default: return Error::New("crypto/aes: invalid key size " + std::to_string(key.size()));
  }
  if (iv.size() < 16) return Error::New("cipher: IV length must equal block size");
  if (in.size() % 16 != 0) return Error::New("crypto/cipher: input not full blocks");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 16, '\0');
  int l1 = 0, l2 = 0;
  bool ok = EVP_CipherInit_ex(ctx, c, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                              reinterpret_cast<const unsigned char*>(iv.data()), enc ? 1 : 0) == 1;
  ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  ok = ok && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &l1,
                              reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + l1, &l2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return Error::New("aes cipher failed");
  out.resize(static_cast<size_t>(l1 + l2));
  return out;
}

Result<std::string> AesCbcDecryptRaw(std::string_view cipher, std::string_view key, std::string_view iv) {
  return aesCbc(cipher, key, iv, false);
}
Result<std::string> AesCbcEncryptRaw(std::string_view plain, std::string_view key, std::string_view iv) {
  return aesCbc(plain, key, iv, true);
}

// Takes a key of 1 to 56 bytes, an IV of exactly 8 and data in whole 8-byte blocks, which is
// transformed in place. The IV is copied because BF_cbc_encrypt writes the running chaining block
// back into it.
static Error bfCbc(std::string& data, std::string_view key, std::string_view iv, int enc) {
  if (key.empty() || key.size() > 56) return Error::New("crypto/blowfish: invalid key size " + std::to_string(key.size()));
  if (iv.size() != 8) return Error::New("cipher: IV length must equal block size");
  if (data.size() % 8 != 0) return Error::New("crypto/cipher: input not full blocks");
  BF_KEY k;
  BF_set_key(&k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  unsigned char ivb[8];
  memcpy(ivb, iv.data(), 8);
  BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<unsigned char*>(data.data()),
                 static_cast<long>(data.size()), &k, ivb, enc);
  return Error();
}
Error BlowfishCbcDecrypt(std::string& data, std::string_view key, std::string_view iv) {
  return bfCbc(data, key, iv, BF_DECRYPT);
}
Error BlowfishCbcEncrypt(std::string& data, std::string_view key, std::string_view iv) {
  return bfCbc(data, key, iv, BF_ENCRYPT);
}

// windowBits 15+16 makes zlib write a gzip wrapper, and the header's OS 255 (unknown) and time 0
// keep the output independent of host and clock. The buffer is deflateBound plus slack so that one
// Z_FINISH call completes; it is then cut to total_out.
std::string GzipCompress(std::string_view data, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  gz_header hdr{};
  hdr.os = 255;
  hdr.time = 0;
  deflateSetHeader(&zs, &hdr);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

namespace {

// Streams gzip data from a source Reader (or memory) through zlib's inflate.
class GzipReader : public Reader {
 public:
  // Only one source is used: src for streaming, or mem and memLen for a buffer that is not copied
  // and must outlive the reader.
  GzipReader(std::unique_ptr<Reader> src, const char* mem, size_t memLen)
      : src_(std::move(src)), mem_(mem), memLen_(memLen) {}
  ~GzipReader() override {
    if (init_) inflateEnd(&zs_);
  }

  // Starts inflate and checks the fixed 10-byte gzip header for magic 1f 8b and method 8
  // (deflate). No input gives "EOF", and 1 to 9 bytes give "unexpected EOF".
  Error Init() {
    if (inflateInit2(&zs_, 15 + 16) != Z_OK) return Error::New("gzip: init failed");
    init_ = true;
    // Validate the header up front: need at least 10 bytes starting 1f 8b 08.
    if (Error e = fill()) return e;
    while (zs_.avail_in < 10 && !srcEof_) {
      if (Error e = fill()) return e;
    }
    if (zs_.avail_in < 10) return Error::New(zs_.avail_in == 0 ? "EOF" : "unexpected EOF");
    const unsigned char* h = zs_.next_in;
    if (h[0] != 0x1f || h[1] != 0x8b) return Error::New("gzip: invalid header");
    if (h[2] != 8) return Error::New("gzip: invalid header");
    return Error();
  }

  // Produces at most 2^30 bytes per call, the uInt limit. Bytes already produced are returned
  // first, and an error met on the way is kept in err_ for the next call; after the last member
  // each call returns 0.
  Result<size_t> Read(char* buf, size_t n) override {
    if (done_) return size_t{0};
    if (err_) return err_;
    zs_.next_out = reinterpret_cast<Bytef*>(buf);
    zs_.avail_out = static_cast<uInt>(n > (1u << 30) ? (1u << 30) : n);
    while (zs_.avail_out > 0) {
      if (zs_.avail_in == 0 && !srcEof_) {
        if (Error e = fill()) {
          err_ = e;
          break;
        }
      }
      int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // A further gzip member may follow; treat trailing non-gzip bytes as the end.
        if (zs_.avail_in == 0 && !srcEof_) fill();
        // Concatenated members decode as one stream: gzip magic right after a member's end resets
        // inflate for the next member.
        if (zs_.avail_in >= 2 && zs_.next_in[0] == 0x1f && zs_.next_in[1] == 0x8b) {
          inflateReset(&zs_);
          continue;
        }
        done_ = true;
        break;
      }
      // With no input left, the source at its end and inflate still wanting data, the stream was
      // cut short.
      if (rc == Z_BUF_ERROR && zs_.avail_in == 0 && srcEof_) {
        err_ = Error::New("unexpected EOF");
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        err_ = Error::New(std::string("gzip: ") + (zs_.msg ? zs_.msg : "invalid data"));
        break;
      }
    }
    size_t got = n - zs_.avail_out;
    if (got > 0) return got;
    if (done_) return size_t{0};
    return err_;
  }

  Error Close() override {
    if (src_) return src_->Close();
    return Error();
  }

 private:
  // Memory mode hands over the whole buffer on the first call and afterwards only marks the end.
  // Stream mode moves unread bytes to the front of buf_ and appends what the source gives: 100
  // leftover bytes leave room for 65436 new ones. A zero-byte read marks the end.
  Error fill() {
    if (mem_) {
      if (memUsed_) {
        srcEof_ = true;
        return Error();
      }
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mem_));
      zs_.avail_in = static_cast<uInt>(memLen_);
      memUsed_ = true;
      srcEof_ = true;
      return Error();
    }
    // Keep unread input: move it to the front of the buffer.
    size_t keep = zs_.avail_in;
    if (keep && zs_.next_in != reinterpret_cast<Bytef*>(buf_)) memmove(buf_, zs_.next_in, keep);
    auto r = src_->Read(buf_ + keep, sizeof buf_ - keep);
    if (!r.ok()) return r.err;
    if (r.value == 0) srcEof_ = true;
    zs_.next_in = reinterpret_cast<Bytef*>(buf_);
    zs_.avail_in = static_cast<uInt>(keep + r.value);
    return Error();
  }

  std::unique_ptr<Reader> src_;
  const char* mem_;
  size_t memLen_;
  bool memUsed_ = false;
  z_stream zs_{};
  bool init_ = false, srcEof_ = false, done_ = false;
  Error err_;
  char buf_[65536];
};

}  // namespace

// Init runs here, so a bad header fails at creation and no reader is returned.
Result<std::unique_ptr<Reader>> NewGzipReader(std::unique_ptr<Reader> src) {
  auto r = std::make_unique<GzipReader>(std::move(src), nullptr, 0);
  if (Error e = r->Init()) return e;
  return std::unique_ptr<Reader>(std::move(r));
}

Result<std::unique_ptr<Reader>> NewGzipMemReader(const void* data, size_t size) {
  auto r = std::make_unique<GzipReader>(nullptr, static_cast<const char*>(data), size);
  if (Error e = r->Init()) return e;
  return std::unique_ptr<Reader>(std::move(r));
}

// Returns the bytes decoded so far together with any read error.
Result<std::string> GzipDecompress(std::string_view data) {
  auto r = NewGzipMemReader(data.data(), data.size());
  if (!r.ok()) return r.err;
  std::string out;
  Error e = ReadAll(*r.value, out);
  return {out, e};
}

std::string RandomBytes(size_t n) {
  std::string s(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n));
  return s;
}

}  // namespace qz
