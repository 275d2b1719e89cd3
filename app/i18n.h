// Localisation: the translator through which every user-facing text passes,
// and the start-up step that loads the message catalogue and picks the
// interface language.
#pragma once

#include <string>

namespace qz {

// Returns the text in the interface language; the text itself when the
// catalogue has no translation (or before InitLocalisation has run).
std::string T(const std::string& text);

// Loads the message catalogue and chooses the interface language. Returns 0
// to go on, or the exit status with which the process must end (after the
// failure has been logged).
int InitLocalisation();

}  // namespace qz
