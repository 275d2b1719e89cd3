// The modules that plug into a scan session: the cloud judger, the external
// and deep PHP decoders and the ASP decoder.
#include "app/i18n.h"
#include "app/scan_cmd.h"
#include "cloud/judger.h"
#include "decoders/asp/asp_adapter.h"
#include "decoders/phpdeep/client.h"
#include "decoders/phpexternal/php_decode.h"

namespace qz {

SessionCollaborators MakeCollaborators() {
  SessionCollaborators c;
  c.cloudJudger = MakeCloudJudgerFactory();
  c.externalPhp = [](const std::string& path, const std::string& name) { return NewPHPDecode(path, name); };
  // Workers inherit the language already chosen here, so none of them asks the geolocation service again.
  c.deepClient = NewPhpDeepClientFactory(CurrentLanguage());
  c.aspDecoder = [] { return NewASPDecode(); };
  return c;
}

}  // namespace qz
