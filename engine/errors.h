// The engine's distinguished error values, recognised by identity (Error::Is).
#pragma once

#include "common/error.h"

namespace qz {

// "cloud invalid": Report was asked of a session that has no cloud client.
const Error& ErrCloudInvalid();
// "DONE": an archive member step asks the unpacking to stop early.
const Error& ErrDone();

}  // namespace qz
