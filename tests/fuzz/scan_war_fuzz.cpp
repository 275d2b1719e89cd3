// libFuzzer target: the ZIP path of the archive scan.
//
// Each input is written to a file and scanned as a WAR with a small unpacking
// limit. Afterwards the unpacking root must be empty again (the private folder
// is removed on every path) and nothing may have appeared beside it.
#include <dirent.h>
#include <unistd.h>
#include <yara.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/io.h"
#include "engine/yara_scanner.h"

namespace {

size_t saveToString(const void* p, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(p), size * count);
  return count;
}

std::unique_ptr<qz::YaraScanner> makeScanner() {
  qz::EnsureYaraInitialized();
  YR_COMPILER* c = nullptr;
  if (yr_compiler_create(&c) != ERROR_SUCCESS) abort();
  yr_compiler_define_integer_variable(c, "rule_version", 1);
  const char* src =
      "rule black { meta: handle = 1 strings: $a = \"BLACK\" condition: $a }\n"
      "rule susp { meta: handle = 0 strings: $a = \"SUSP\" condition: $a }\n";
  if (yr_compiler_add_string(c, src, nullptr) != 0) abort();
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(c, &rules) != ERROR_SUCCESS) abort();
  std::string saved;
  YR_STREAM st{};
  st.user_data = &saved;
  st.write = saveToString;
  if (yr_rules_save_stream(rules, &st) != ERROR_SUCCESS) abort();
  yr_rules_destroy(rules);
  yr_compiler_destroy(c);
  qz::StringReader r(saved);
  auto s = qz::NewYaraScanner(r);
  if (!s.ok()) abort();
  return std::move(s.value);
}

size_t entriesIn(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) abort();
  size_t n = 0;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
  }
  closedir(d);
  return n;
}

struct Env {
  std::string top;   // holds the archive and the unpacking root
  std::string root;  // the scanner's tmpDir
  std::string archive;
  std::unique_ptr<qz::YaraScanner> scanner;
};

Env& env() {
  static Env* e = [] {
    auto* v = new Env;
    // Memory-backed when available: every run writes and removes files.
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qz_fuzz_war_XXXXXX" : "/tmp/qz_fuzz_war_XXXXXX";
    if (!mkdtemp(tmpl.data())) abort();
    v->top = tmpl;
    v->root = v->top + "/unpack/deeper";
    v->archive = v->top + "/in.war";
    if (system(("mkdir -p '" + v->root + "'").c_str()) != 0) abort();
    v->scanner = makeScanner();
    v->scanner->tmpDir = v->root;
    v->scanner->maxUnzipSize = 1 << 20;
    atexit([] {
      if (system(("rm -rf '" + env().top + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", env().top.c_str());
    });
    return v;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Env& e = env();
  FILE* f = fopen(e.archive.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  qz::Result<qz::ScanResult> r = e.scanner->ScanWAR(e.archive);
  if (!r.ok()) abort();  // archive errors are never reported
  if (r.value.Type != qz::RTYPE_UKNOWN && r.value.FileName != e.archive) abort();
  if (entriesIn(e.root) != 0) abort();             // the private folder is gone
  if (entriesIn(e.top + "/unpack") != 1) abort();  // nothing escaped one level up
  if (entriesIn(e.top) != 2) abort();              // ... or two
  return 0;
}
