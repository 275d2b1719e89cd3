// qz-test-libs: qz_rules qz_yara
#include <gtest/gtest.h>
#include <yara.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/crypto.h"
#include "rules/assets.h"
#include "rules/container.h"

namespace qz {
namespace {

// Compiles YARA source text into the library's saved-rules form.
std::string compileRules(const char* src) {
  EXPECT_EQ(yr_initialize(), ERROR_SUCCESS);
  YR_COMPILER* c = nullptr;
  EXPECT_EQ(yr_compiler_create(&c), ERROR_SUCCESS);
  // Declares the external integer rule_version as 16, the same rule version that pack writes into
  // container headers.
  EXPECT_EQ(yr_compiler_define_integer_variable(c, "rule_version", 16), ERROR_SUCCESS);
  EXPECT_EQ(yr_compiler_add_string(c, src, nullptr), 0);
  YR_RULES* rules = nullptr;
  EXPECT_EQ(yr_compiler_get_rules(c, &rules), ERROR_SUCCESS);
  std::string out;
  YR_STREAM s{};
  s.user_data = &out;
  // A captureless lambda converts to the C callback pointer; it appends size * n bytes and returns
  // n so the save reports every item written.
  s.write = [](const void* p, size_t size, size_t n, void* u) {
    static_cast<std::string*>(u)->append(static_cast<const char*>(p), size * n);
    return n;
  };
  EXPECT_EQ(yr_rules_save_stream(rules, &s), ERROR_SUCCESS);
  yr_rules_destroy(rules);
  yr_compiler_destroy(c);
  yr_finalize();
  return out;
}

std::string key() {
  auto k = RuleKey();
  // On failure the test is marked failed and k.value is returned as it is, so later steps still
  // run and report their own errors.
  EXPECT_TRUE(k.ok()) << k.err.Text();
  return k.value;
}

// Runs the data through ruleDecrypt and drains the reader it returns; an error from either step is
// passed back so tests can compare its text.
Result<std::string> open(const std::string& data) {
  StringReader in(data);
  auto r = ruleDecrypt(in);
  if (!r.ok()) return r.err;
  std::string out;
  if (Error e = ReadAll(*r.value, out)) return e;
  return out;
}

// Recomputes the CRC-32 after a test changed the container.
void reseal(std::string& c) {
  // The CRC field at bytes 4 to 7 is zeroed before hashing, so the checksum covers the whole
  // container with its own field as zero; it is then stored low byte first, e.g. 0x0000000a
  // becomes 0a 00 00 00.
  memset(c.data() + 4, 0, 4);
  uint32_t crc = Crc32(c);
  for (int i = 0; i < 4; ++i) c[4 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
}

void putI32(std::string& c, size_t off, int32_t v) {
  // Stores v low byte first; going through uint32_t makes -1 come out as ff ff ff ff.
  for (int i = 0; i < 4; ++i) c[off + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
}

std::string pack(std::string_view plain) {
  // Fixed rule version 16, time 1700000000 and an eight-character string make every header field
  // predictable for the checks below.
  auto p = PackRuleContainer(plain, key(), 16, 1700000000, "12345678");
  EXPECT_TRUE(p.ok()) << p.err.Text();
  return p.value;
}

TEST(RuleContainer, RoundTripGivesTheSameCompiledRules) {
  std::string compiled = compileRules("rule t { strings: $a = \"evil_marker\" condition: $a }");
  ASSERT_EQ(compiled.compare(0, 4, "YARA"), 0);
  std::string c = pack(compiled);
  ASSERT_EQ(c.compare(0, 4, "QZSR"), 0);
  ShellCryptHeader h = ShellCryptHeader::Decode(c);
  // The header is 40 bytes with the payload directly after it; RdLen is the plain length and
  // DatLen is everything after the header, and Encode must reproduce those 40 bytes exactly.
  EXPECT_EQ(h.HdrLen, 40);
  EXPECT_EQ(h.DatOffset, 40);
  EXPECT_EQ(h.RdLen, static_cast<int32_t>(compiled.size()));
  EXPECT_EQ(h.DatLen, static_cast<int32_t>(c.size() - 40));
  EXPECT_EQ(h.RuleVer, 16);
  EXPECT_EQ(h.Time, 1700000000);
  EXPECT_EQ(h.Encode(), c.substr(0, 40));

  auto once = open(c);
  ASSERT_TRUE(once.ok()) << once.err.Text();
  EXPECT_EQ(once.value, compiled);
  // A second open of the same bytes must give the same rule set.
  auto twice = open(c);
  EXPECT_EQ(twice.value, once.value);

  // The library loads what came out and it still matches.
  ASSERT_EQ(yr_initialize(), ERROR_SUCCESS);
  StringReader sr(once.value);
  YR_STREAM s{};
  s.user_data = &sr;
  // Loops because StringReader may return fewer bytes than asked; it reports whole items, and the
  // size check avoids a division by zero.
  s.read = [](void* p, size_t size, size_t n, void* u) -> size_t {
    auto* r = static_cast<StringReader*>(u);
    size_t want = size * n, got = 0;
    while (got < want) {
      auto k = r->Read(static_cast<char*>(p) + got, want - got);
      if (!k.ok() || k.value == 0) break;
      got += k.value;
    }
    return size ? got / size : 0;
  };
  YR_RULES* rules = nullptr;
  ASSERT_EQ(yr_rules_load_stream(&s, &rules), ERROR_SUCCESS);
  int hits = 0;
  const char text[] = "xx evil_marker yy";
  // The callback counts only rule-match messages; the single rule's string occurs once in the
  // text.
  yr_rules_scan_mem(
      rules, reinterpret_cast<const uint8_t*>(text), sizeof text - 1, 0,
      [](YR_SCAN_CONTEXT*, int msg, void*, void* u) {
        if (msg == CALLBACK_MSG_RULE_MATCHING) ++*static_cast<int*>(u);
        return CALLBACK_CONTINUE;
      },
      &hits, 0);
  EXPECT_EQ(hits, 1);
  yr_rules_destroy(rules);
  yr_finalize();
}

TEST(RuleContainer, ClearRuleSetComesBackUnchanged) {
  // Data that starts with "YARA" comes back as is; the length-10 constructor keeps the embedded
  // NUL, showing the bytes after the magic are not parsed.
  for (std::string in : {std::string("YARA"), std::string("YARA\0\xff tail", 10)}) {
    auto r = open(in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, in);
  }
}

TEST(RuleContainer, HeaderErrors) {
  const std::string good = pack("0123456789abcdefXYZ");
  struct Case {
    const char* what;
    std::string data;
    const char* err;
  };
  // "magic and 35 bytes" is 39 bytes, one short of the 40-byte header, and fails with its own
  // message, unlike the too-short magic cases.
  std::vector<Case> cases = {
      {"empty", "", "invalid magic"},
      {"three bytes", "QZS", "invalid magic"},
      {"other magic", "MZ\x90\x00 and more", "invalid magic"},
      {"magic and 35 bytes", good.substr(0, 39), "invalid read input file header"},
  };
  // Payload one byte past the end; and negative fields (CRC made valid so only the header is at fault).
  std::string over = good;
  // Offset 12 holds DatLen; making it one larger than the bytes after the header points the
  // payload one byte past the end, and reseal keeps the CRC valid so only the header check can
  // fail.
  putI32(over, 12, static_cast<int32_t>(good.size() - 40 + 1));
  reseal(over);
  cases.push_back({"payload past the end", over, "invalid input file header"});
  // Offsets 12, 16 and 20 are the DatLen, RdLen and DatOffset fields, each set to -1 in turn.
  for (size_t off : {12u, 16u, 20u}) {
    std::string neg = good;
    putI32(neg, off, -1);
    reseal(neg);
    cases.push_back({"negative field", neg, "invalid input file header"});
  }
  // 0x7fffffff + 0x7fffffff = 0xfffffffe, above the largest int32, so adding the two in 32-bit
  // signed arithmetic would wrap negative.
  std::string huge = good;  // DatOffset + DatLen overflows 32 bits
  putI32(huge, 12, 0x7fffffff);
  putI32(huge, 20, 0x7fffffff);
  reseal(huge);
  cases.push_back({"sum overflows", huge, "invalid input file header"});
  for (const auto& c : cases) {
    auto r = open(c.data);
    EXPECT_EQ(r.err.Text(), c.err) << c.what;
  }
}

TEST(RuleContainer, CrcCoversPayloadAndTrailingBytes) {
  const std::string good = pack("some compiled rules");
  // Trailing bytes are allowed when the CRC covers them.
  std::string trailing = good + "tail";
  // The CRC is recomputed over the extra bytes too, so they are accepted and ignored in the
  // output.
  reseal(trailing);
  auto ok = open(trailing);
  ASSERT_TRUE(ok.ok()) << ok.err.Text();
  EXPECT_EQ(ok.value, "some compiled rules");

  // Flips one bit in the first payload byte, a middle byte, the last payload byte and the last
  // trailing byte; the expected message pairs the CRC of the damaged data (field zeroed) with the
  // stored value.
  for (size_t pos : {size_t{40}, good.size() / 2, good.size() - 1, trailing.size() - 1}) {
    std::string bad = pos < good.size() ? good : trailing;
    bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
    std::string zeroed = bad;
    memset(zeroed.data() + 4, 0, 4);
    uint32_t stored = ShellCryptHeader::Decode(bad).Crc32;
    char want[64];
    snprintf(want, sizeof want, "expect crc=0x%x, but 0x%08x\n", Crc32(zeroed), stored);
    EXPECT_EQ(open(bad).err.Text(), want) << "byte " << pos;
  }
}

TEST(RuleContainer, CrcMessageFormat) {
  // The computed value has no leading zeros; the stored one always has eight digits.
  std::string c = pack("x");
  for (int i = 0; i < 4; ++i) c[4 + i] = 0;
  // The stored CRC becomes 0x0000000a after the low-byte-first read, which the message prints with
  // all eight digits.
  c[4] = 0x0a;
  auto r = open(c);
  std::string zeroed = c;
  memset(zeroed.data() + 4, 0, 4);
  char want[64];
  snprintf(want, sizeof want, "expect crc=0x%x, but 0x0000000a\n", Crc32(zeroed));
  EXPECT_EQ(r.err.Text(), want);
}

TEST(RuleContainer, RdLenCutsOrKeeps) {
  const std::string plain = "ABCDEFGHIJ";  // padded to 16 bytes inside
  std::string larger = pack(plain);
  // Offset 16 is RdLen; 1000 exceeds the 16 decrypted bytes, so all 16 come back, padding
  // included, with no error.
  putI32(larger, 16, 1000);
  reseal(larger);
  auto r = open(larger);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.size(), 16u);
  EXPECT_EQ(r.value.substr(0, 10), plain);

  std::string zero = pack(plain);
  // RdLen 0 gives empty output even though the payload decrypts.
  putI32(zero, 16, 0);
  reseal(zero);
  r = open(zero);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, "");
}

// A container whose payload is the gzip of `inner`, sealed with a valid CRC.
std::string withPayload(const std::string& inner) {
  ShellCryptHeader h;
  std::string gz = GzipCompress(inner);
  // DatLen matches the gzip length so the payload exactly fills the container after the header.
  h.DatLen = static_cast<int32_t>(gz.size());
  h.RdLen = 4;
  std::string c = h.Encode() + gz;
  reseal(c);
  return c;
}

TEST(RuleContainer, DecryptErrors) {
  // Payloads of 0, 4 and 12 bytes are rejected with "invalid ciphertext length" as the cause under
  // "decrypt error", while 8 bytes below is accepted.
  for (size_t n : {size_t{0}, size_t{4}, size_t{12}}) {
    auto r = open(withPayload(std::string(n, 'x')));
    EXPECT_EQ(r.err.Text(), "decrypt error") << n;
    EXPECT_EQ(r.err.Cause().Text(), "invalid ciphertext length") << n;
  }
  // The IV alone is a valid, empty cipher text.
  auto r = open(withPayload(std::string(8, 'i')));
  ASSERT_TRUE(r.ok()) << r.err.Text();
  EXPECT_EQ(r.value, "");
  // A payload that is not gzip at all.
  ShellCryptHeader h;
  h.DatLen = 16;
  // Sixteen bytes of 'z' are not gzip, so the failure is reported before any decryption as the
  // same "decrypt error".
  std::string c = h.Encode() + std::string(16, 'z');
  reseal(c);
  EXPECT_EQ(open(c).err.Text(), "decrypt error");
}

TEST(RuleContainer, DamagedGzipBodyUsesWhatWasDecompressed) {
  std::string inner = std::string("IVIVIVIV") + std::string(64, 'A');
  std::string gz = GzipCompress(inner);
  // Cutting the last 8 bytes removes the gzip trailer; decrypt still uses the 72 decompressed
  // bytes, of which the first 8 are the IV and the remaining 64 are decrypted.
  gz.resize(gz.size() - 8);  // drop the gzip trailer: the body ends early
  auto r = decrypt(gz, key());
  ASSERT_TRUE(r.ok()) << r.err.Text();
  EXPECT_EQ(r.value.size(), 64u);
}

TEST(RuleKeyTest, BuildKeyAndPaddingRules) {
  std::string k = key();
  EXPECT_GE(k.size(), 1u);
  EXPECT_LE(k.size(), 56u);

  const std::string aesKey = "0123456789abcdef";
  struct Case {
    std::string plain;  // already padded
    std::string want;
    bool ok;
  } cases[] = {
      {std::string("secret-key") + std::string(6, '\x06'), "secret-key", true},
      {std::string(15, 'k') + '\x00', std::string(15, 'k') + '\x00', true},  // count 0 drops nothing
      {std::string(15, 'k') + '\x10', "", true},                             // whole block
      {std::string(15, 'k') + '\x11', "", false},                            // count larger than data
  };
  for (const auto& c : cases) {
    // The same 16-byte string serves as key and IV; the result is base64-encoded because
    // DecryptToBase64 takes base64 text.
    auto enc = AesCbcEncryptRaw(c.plain, aesKey, aesKey);
    ASSERT_TRUE(enc.ok());
    auto r = DecryptToBase64(Base64Encode(enc.value, false), aesKey);
    EXPECT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value, c.want);
    }
  }
  EXPECT_FALSE(DecryptToBase64("not base64!", aesKey).ok());
  // A 5-byte AES key is rejected.
  EXPECT_FALSE(DecryptToBase64("QUJD", "short").ok());  // AES key of a wrong length
}

// --- embedded file store ---

std::string readAll(Reader& r) {
  std::string s;
  EXPECT_TRUE(ReadAll(r, s).ok());
  return s;
}

TEST(Assets, ShellRuleIsTheStoredContainer) {
  // The stored entry must equal the file generated in the build tree byte for byte and must
  // decrypt to a rule set starting with "YARA".
  auto r = assets::Open("shell.rule");
  ASSERT_TRUE(r.ok()) << r.err.Text();
  std::string data = readAll(*r.value);
  ASSERT_GE(data.size(), 40u);
  EXPECT_EQ(data.compare(0, 4, "QZSR"), 0);
  std::ifstream f(std::string(QZ_BINARY_DIR) + "/generated/assets/shell.rule", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(data, ss.str());
  // And it opens as a rule set made by this build's libyara.
  StringReader in(data);
  auto rules = ruleDecrypt(in);
  ASSERT_TRUE(rules.ok()) << rules.err.Text();
  EXPECT_EQ(readAll(*rules.value).compare(0, 4, "YARA"), 0);
}

TEST(Assets, EntriesMatchSizeAndHash) {
  EXPECT_EQ(assets::kStaticFileCount, 3u);
  for (const char* name : {"shell.rule", "ssdeep.rule", "zh-CN.yaml"}) {
    const auto* f = assets::Find(name);
    ASSERT_NE(f, nullptr) << name;
    auto r = assets::Open(name);
    ASSERT_TRUE(r.ok()) << name;
    std::string data = readAll(*r.value);
    // A size of 0 skips the length check; the hash is the SHA-256 hex of the bytes Open returns.
    if (f->size != 0) {
      EXPECT_EQ(static_cast<int64_t>(data.size()), f->size) << name;
    }
    EXPECT_EQ(Sha256Hex(data), f->hash) << name;
    EXPECT_TRUE(f->mime.empty());
  }
  EXPECT_EQ(assets::Find("shell.rule")->size, 0);  // the container is stored verbatim
}

TEST(Assets, UnknownNames) {
  // Lookup is exact: a different case, an empty name or a trailing space each fail with "Asset
  // name not found" and a null reader.
  for (const char* name : {"Shell.rule", "SHELL.RULE", "", "data.db", "shell.rule "}) {
    auto r = assets::Open(name);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.value, nullptr);
    EXPECT_EQ(r.err.Text(), std::string("Asset ") + name + " not found");
  }
}

TEST(Assets, StreamsAreIndependent) {
  for (const char* name : {"shell.rule", "zh-CN.yaml"}) {
    auto a = assets::Open(name);
    auto b = assets::Open(name);
    ASSERT_TRUE(a.ok() && b.ok());
    char buf[8];
    // Reading and closing stream a must not move b; a third stream c, read in full, must equal b's
    // full read, so each Open starts at the start with its own position.
    ASSERT_TRUE(a.value->Read(buf, sizeof buf).ok());
    std::string restB = readAll(*b.value);
    ASSERT_TRUE(a.value->Close().ok());
    auto c = assets::Open(name);
    EXPECT_EQ(readAll(*c.value), restB) << name;
  }
}

TEST(Assets, DamagedCompressedEntries) {
  std::string gz = GzipCompress("hello, store");
  std::string badHeader = gz;
  badHeader[0] = 'x';
  assets::staticFilesFile f{badHeader, "", 0, 12, ""};
  // A damaged gzip header makes OpenFile fail at once.
  EXPECT_FALSE(assets::OpenFile(f).ok());

  // A stream cut short still opens, and the error appears only when reading reaches the missing
  // end.
  std::string badBody = gz.substr(0, gz.size() - 6);
  assets::staticFilesFile g{badBody, "", 0, 12, ""};
  auto r = assets::OpenFile(g);
  ASSERT_TRUE(r.ok());
  std::string out;
  EXPECT_FALSE(ReadAll(*r.value, out).ok());
}

}  // namespace
}  // namespace qz
