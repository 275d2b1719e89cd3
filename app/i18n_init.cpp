// Start-up of localisation: the Chinese catalogue from the embedded file
// store, then the choice of the interface language.
#include <cstdlib>

#include "app/i18n.h"
#include "common/io.h"
#include "common/log.h"
#include "rules/assets.h"

namespace qz {

int InitLocalisation() {
  auto f = assets::Open("zh-CN.yaml");
  if (f.err) {
    LogError(f.err.Text());
    return 1;
  }
  std::string text;
  Error e = ReadAll(*f.value, text);
  if (e.ok()) e = LoadCatalogue(text);
  if (e) {
    // The catalogue is part of the executable: a broken one is a build defect.
    LogError(e.Text());
    std::abort();
  }
  switchI18n("en-US");
  switchI18n(sysLocaleLanguage());
  return 0;
}

}  // namespace qz
