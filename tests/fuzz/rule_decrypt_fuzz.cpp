// libFuzzer target: reading a rule container.
//
// The first byte picks a mode:
//   0: the input as it is;
//   1: the input with a valid magic and CRC-32 put in, so the header fields,
//      the gzip stream and the cipher text are reached;
//   2: a valid container of a fixed rule set with the input XORed over its
//      payload (CRC fixed again), so damage lands inside real gzip data;
//   3: the input packed as a rule set and read back: it must come out unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/crypto.h"
#include "common/io.h"
#include "rules/container.h"

namespace {

void fixCrc(std::string& c) {
  if (c.size() < qz::kShellCryptHeaderSize) return;
  memcpy(c.data(), "QZSR", 4);
  memset(c.data() + 4, 0, 4);
  uint32_t crc = qz::Crc32(c);
  memcpy(c.data() + 4, &crc, 4);  // the header is little-endian, as is the host
}

// Reads the container to the end of the returned stream.
void readBack(const std::string& c) {
  qz::StringReader in(c);
  auto r = qz::ruleDecrypt(in);
  if (!r.ok()) return;
  std::string out;
  qz::ReadAll(*r.value, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const int mode = data[0] & 3;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::string key = [] {
    auto k = qz::RuleKey();
    if (!k.ok()) abort();
    return k.value;
  }();

  switch (mode) {
    case 0:
      readBack(input);
      break;
    case 1:
      fixCrc(input);
      readBack(input);
      break;
    case 2: {
      static const std::string base = [] {
        auto c = qz::PackRuleContainer(std::string("YARA") + std::string(300, 'r'), key, 7, 1700000000,
                                       std::string("12345678"));
        if (!c.ok()) abort();
        return c.value;
      }();
      std::string c = base;
      for (size_t i = 0; i < input.size() && qz::kShellCryptHeaderSize + i < c.size(); ++i) {
        c[qz::kShellCryptHeaderSize + i] ^= input[i];
      }
      fixCrc(c);
      readBack(c);
      break;
    }
    case 3: {
      std::string rules = "YARA" + input;
      auto c = qz::PackRuleContainer(rules, key, 1, 0, std::string("abcdefgh"));
      if (!c.ok()) abort();
      qz::StringReader in(c.value);
      auto r = qz::ruleDecrypt(in);
      if (!r.ok()) abort();
      std::string out;
      if (qz::ReadAll(*r.value, out) || out != rules) abort();
      break;
    }
  }
  return 0;
}
