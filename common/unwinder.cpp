#include "common/unwinder.h"

#include <execinfo.h>

#include <cstdlib>

#include <mutex>
#include <thread>

namespace qz {

namespace {
std::mutex gMu;
// Never destroyed: the process may end while the warm-up still runs, and a joinable
// std::thread destroyed at exit would end the program with std::terminate.
std::thread* gWarm = nullptr;
}  // namespace

void WarmUnwinderInBackground() {
  std::lock_guard<std::mutex> lock(gMu);
  if (gWarm) return;
  gWarm = new std::thread([] {
    void* frames[2];
    backtrace(frames, 2);
  });
  // A process that ends at once (a refused worker, a usage error) would run its exit
  // handlers while the warm-up still walks the unwind tables those handlers take
  // down, and the unwinder aborts. Handlers registered now run before that teardown,
  // so the warm-up is finished first.
  std::atexit(WaitUnwinderWarm);
}

void WaitUnwinderWarm() {
  std::lock_guard<std::mutex> lock(gMu);
  if (gWarm && gWarm->joinable()) gWarm->join();
}

}  // namespace qz
