// English-only localisation: every text is shown as written.
#include "app/i18n.h"

namespace qz {

std::string T(const std::string& text) { return text; }

int InitLocalisation() { return 0; }

}  // namespace qz
