// libFuzzer target: the configuration file (qz.yml).
//
// The input is written as the configuration file and loaded. Whatever loads
// must survive a round trip: written back as YAML and loaded again, it gives
// the same settings, so a configuration the scanner saves always reads back
// as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/config.h"
#include "common/log.h"

namespace {

const std::string& confPath() {
  static const std::string path = [] {
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qz_fuzz_conf_XXXXXX" : "/tmp/qz_fuzz_conf_XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) abort();
    close(fd);
    qz::SetLogSink([](const std::string&) {});
    atexit([] { unlink(confPath().c_str()); });
    return tmpl;
  }();
  return path;
}

bool same(const qz::Config& a, const qz::Config& b) {
  return a.ExtRule == b.ExtRule && a.OutDir == b.OutDir && a.CacheDB == b.CacheDB && a.ExcludeExt == b.ExcludeExt &&
         a.IncludeExt == b.IncludeExt && a.Rule.Description == b.Rule.Description && a.Rule.LR == b.Rule.LR &&
         a.MaxScanMiB == b.MaxScanMiB;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string& path = confPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);

  qz::Config cfg;
  if (qz::loadConf(cfg, path)) return 0;
  if (qz::SaveConfig(cfg, path)) abort();
  qz::Config again;
  if (qz::Error e = qz::loadConf(again, path)) {
    fprintf(stderr, "saved configuration does not load: %s\n%s\n", e.Text().c_str(), qz::ConfigToYAML(cfg).c_str());
    abort();
  }
  if (!same(cfg, again)) {
    fprintf(stderr, "round trip changed the configuration:\n%s---\n%s\n", qz::ConfigToYAML(cfg).c_str(),
            qz::ConfigToYAML(again).c_str());
    abort();
  }
  return 0;
}
