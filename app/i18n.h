// Localisation: the translator through which every user-facing text passes,
// and the start-up step that loads the message catalogue and picks the
// interface language.
//
// English is the default language and has no catalogue: the English text of a
// message is the text passed to T. The Chinese catalogue ("zh-CN.yaml", a YAML
// mapping from English text to Chinese text) is embedded in the executable.
#pragma once

#include <string>

#include "common/error.h"

namespace qz {

// Returns the text in the interface language; the text itself when the
// catalogue has no translation (or before InitLocalisation has run).
std::string T(const std::string& text);

// Loads the message catalogue and chooses the interface language. Returns 0
// to go on, or the exit status with which the process must end (after the
// failure has been logged).
int InitLocalisation();

// Makes `language` (a BCP 47 tag; "" stands for "en-US") the interface language.
void switchI18n(const std::string& language);

// The language tag last given to switchI18n ("en-US" for the empty text).
std::string CurrentLanguage();

// Chooses the interface language from QZ_LANG, LANG and, when those do not
// settle it, the machine's region (one geolocation request of at most three
// seconds) and the presence of Chinese locale files. May return "".
std::string sysLocaleLanguage();

// ---- pieces of the above, exposed for tests ----

// Parses a catalogue file and makes it the Chinese catalogue.
Error LoadCatalogue(const std::string& yamlText);
// Number of entries of the loaded catalogue.
size_t CatalogueSize();
// True when BCP 47 matching of `tag` against English and zh-CN picks zh-CN.
bool MatchesChinese(const std::string& tag);
// The geolocation service's base address: QZ_GEOIP_URL when set, else the build setting.
std::string GeoipBaseURL();
// True when a geolocation answer body names the Chinese-speaking region (cn, hk, mo, tw).
bool IsChineseRegion(const std::string& body);
// Where sysLocaleLanguage looks for Chinese locale files (tests point it elsewhere).
void SetLocaleDirForTest(const std::string& dir);

}  // namespace qz
