// Linked only into the test executable qz_crashtest (a copy of qz): forces a
// failure at the start of an armed routine so that the crash path can be
// tested end to end. QZ_TEST_CRASH=<armed name>:<segv|throw|text>.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cloud/crash.h"

namespace {

void forceCrash(const std::string& name) {
  const char* spec = std::getenv("QZ_TEST_CRASH");
  if (!spec) return;
  std::string s = spec;
  auto colon = s.rfind(':');
  if (s.substr(0, colon) != name) return;
  std::string how = colon == std::string::npos ? "segv" : s.substr(colon + 1);
  if (how == "throw") throw std::runtime_error("forced failure in " + name);
  if (how == "text") throw "forced failure";
  volatile int* p = nullptr;
  *p = 1;
}

const bool installed = [] {
  qz::gCrashTestHook = forceCrash;
  return true;
}();

}  // namespace
