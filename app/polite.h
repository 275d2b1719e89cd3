// Polite mode: the scan yields the processors and the disks to everything else
// on a production server.
#pragma once

#include <string>

#include "common/error.h"

namespace qz {

// Puts every thread of this process at the lowest CPU priority (nice 19 and the
// SCHED_IDLE policy) and in the idle I/O class. Threads and processes started
// afterwards (scanning threads, deep-decode workers, external decoders) inherit
// all three. Returns the first failure; the settings that succeeded stay.
Error EnterPoliteMode();

// The settings the calling thread runs with, as "nice=19 policy=idle io=idle"
// (for the debug log and tests).
std::string PolitenessText();

}  // namespace qz
