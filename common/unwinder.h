// The stack unwinder of a statically linked program sorts its frame tables the first time it is
// used; for this program (the whole interpreter inside) that takes tens of milliseconds. The crash
// reporter needs it ready before a fatal signal can arrive, so it is warmed once per process, on
// a thread of its own, while the program starts up.
#pragma once

namespace qz {

// Starts the warm-up (once per process; later calls do nothing).
void WarmUnwinderInBackground();

// Waits until the warm-up has finished. Called before a step that must not leave another thread
// running unconfined (the deep-decode worker's sandbox).
void WaitUnwinderWarm();

}  // namespace qz
