// Helpers shared by the engine's unit tests: rules compiled from YARA source
// text, scratch folders and files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yara.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/io.h"
#include "engine/yara_scanner.h"

namespace qz::testing {

// Fixture rules of the session tests: a black rule on BLACKMARK and a
// suspicious one on SUSPMARK.
inline constexpr const char* kMarkRules = R"(
rule r1 { meta: handle = 1 description = "black" strings: $a = "BLACKMARK" condition: $a }
rule r2 { meta: handle = 0 description = "susp" strings: $a = "SUSPMARK" condition: $a }
)";

// A value for the external variable "rule_version" (or none).
using RuleVersionValue = std::variant<std::monostate, int64_t, double, bool, std::string>;

inline size_t saveToString(const void* ptr, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(ptr), size * count);
  return count;
}

// Compiles YARA source into the saved-rules form the scanner loads. Aborts the
// test program on a syntax error (the fixtures are ours).
inline std::string CompileRules(const std::string& source, RuleVersionValue version = int64_t{1}) {
  EnsureYaraInitialized();
  YR_COMPILER* c = nullptr;
  if (yr_compiler_create(&c) != ERROR_SUCCESS) std::abort();
  if (auto* i = std::get_if<int64_t>(&version)) yr_compiler_define_integer_variable(c, "rule_version", *i);
  if (auto* f = std::get_if<double>(&version)) yr_compiler_define_float_variable(c, "rule_version", *f);
  if (auto* b = std::get_if<bool>(&version)) yr_compiler_define_boolean_variable(c, "rule_version", *b);
  if (auto* s = std::get_if<std::string>(&version)) yr_compiler_define_string_variable(c, "rule_version", s->c_str());
  if (yr_compiler_add_string(c, source.c_str(), nullptr) != 0) {
    char msg[256];
    yr_compiler_get_error_message(c, msg, sizeof msg);
    fprintf(stderr, "fixture rules do not compile: %s\n", msg);
    std::abort();
  }
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(c, &rules) != ERROR_SUCCESS) std::abort();
  std::string out;
  YR_STREAM st{};
  st.user_data = &out;
  st.write = saveToString;
  if (yr_rules_save_stream(rules, &st) != ERROR_SUCCESS) std::abort();
  yr_rules_destroy(rules);
  yr_compiler_destroy(c);
  return out;
}

// A scanner over rules compiled from `source`.
inline std::unique_ptr<YaraScanner> ScannerFor(const std::string& source) {
  StringReader r(CompileRules(source));
  auto s = NewYaraScanner(r);
  if (!s.ok()) std::abort();
  return std::move(s.value);
}

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qz-engine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
    chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    std::error_code ec;
    // Make everything removable again (tests take permissions away).
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes `data` to `path`, creating parent folders.
inline void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

// Deterministic pseudo-random bytes.
inline std::string RandomData(size_t n, uint32_t seed, int alphabet = 256) {
  std::string s(n, '\0');
  uint64_t x = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (auto& c : s) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    c = static_cast<char>((x >> 33) % alphabet + (alphabet < 256 ? 32 : 0));
  }
  return s;
}

}  // namespace qz::testing
