// libFuzzer target: the cloud service's answers.
//
// The first byte picks the answer type (scan verdicts, black/white lists, the
// common status answer, the version answer); the rest is the body. Decoding
// may fail but must not crash, and a scan answer that decodes must encode
// and decode again to the same items.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/api.h"
#include "common/json_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] & 3) {
    case 0: {
      auto r = qz::cloud::DecodeScanResp(body);
      if (!r.ok()) break;
      qz::ojson arr = qz::ojson::array();
      for (const auto& it : r.value) {
        arr.push_back({{"index", it.index},
                       {"md5", it.md5},
                       {"result", it.result},
                       {"catagory", it.catagory},
                       {"lang", it.lang},
                       {"rule", it.rule}});
      }
      auto again = qz::cloud::DecodeScanResp(qz::JsonDump(arr));
      if (!again.ok() || again.value.size() != r.value.size()) abort();
      for (size_t i = 0; i < r.value.size(); ++i) {
        const auto &a = r.value[i], &b = again.value[i];
        if (a.index != b.index || a.md5 != b.md5 || a.result != b.result || a.catagory != b.catagory ||
            a.lang != b.lang || a.rule != b.rule)
          abort();
      }
      break;
    }
    case 1:
      (void)qz::cloud::DecodeMd5ListResp(body);
      break;
    case 2:
      (void)qz::cloud::DecodeCommonResp(body);
      break;
    case 3:
      (void)qz::cloud::DecodeVersionResp(body);
      break;
  }
  return 0;
}
