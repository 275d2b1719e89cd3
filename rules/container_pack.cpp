// Making rule containers. The program itself only reads them; the rule packer
// and the tests write them with this function.
#include <limits>

#include "common/crypto.h"
#include "rules/container.h"

namespace qz {

Result<std::string> PackRuleContainer(std::string_view rules, std::string_view key, int32_t ruleVer, int64_t time,
                                      std::string_view iv) {
  if (rules.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 16)
    return Error::New("rule set too large for a container");
  std::string ivb = iv.empty() ? RandomBytes(8) : std::string(iv);
  if (ivb.size() != 8) return Error::New("the IV must be 8 bytes");
  std::string body(rules);
  body.resize((body.size() + 7) / 8 * 8, '\0');  // padding value is free; zeros
  if (Error e = BlowfishCbcEncrypt(body, key, ivb)) return e;
  std::string payload = GzipCompress(ivb + body);
  if (payload.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kShellCryptHeaderSize)
    return Error::New("payload too large for a container");

  ShellCryptHeader h;
  h.DatLen = static_cast<int32_t>(payload.size());
  h.RdLen = static_cast<int32_t>(rules.size());
  h.DatOffset = static_cast<int32_t>(kShellCryptHeaderSize);
  h.Time = time;
  h.RuleVer = ruleVer;
  std::string out = h.Encode() + payload;
  h.Crc32 = Crc32(out);
  return h.Encode() + payload;
}

}  // namespace qz
