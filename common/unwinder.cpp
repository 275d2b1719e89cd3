#include "common/unwinder.h"

#include <execinfo.h>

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
}

void WaitUnwinderWarm() {
  std::lock_guard<std::mutex> lock(gMu);
  if (gWarm && gWarm->joinable()) gWarm->join();
}

}  // namespace qz
