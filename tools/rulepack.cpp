// qz_rulepack: compiles YARA rule sources and packs the compiled rule set into
// an encrypted rule container under the rule key of this build.
//
//   qz_rulepack -o shell.rule [-rule-version N] [-time T] a.yar b.yar …
//   qz_rulepack -o compiled.yarc -plain a.yar …     (compiled rules, no container)
//   -atoms data/atom_quality.bin                     (atom quality table, see below)
//
// Every compiler message fails the packing, warnings included: a rule that
// the compiler calls slow would slow down every scan.
//
// With -atoms, the rules are compiled a second time with that atom quality
// table (tools/atom_quality.cpp) and the second result is packed: the
// compiler then keys each string on the literal that is rarest in real files
// rather than on the one whose bytes look best, so fewer places are verified
// and the matches are the same. The first compilation, with the compiler's
// own judgement of atoms, still decides which strings are too slow.
#include <yara.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/crypto.h"
#include "rules/container.h"

namespace {

struct Messages {
  int errors = 0;
  int warnings = 0;
};

void onMessage(int level, const char* file, int line, const YR_RULE* rule, const char* message, void* user) {
  auto* m = static_cast<Messages*>(user);
  const char* kind = level == YARA_ERROR_LEVEL_ERROR ? "error" : "warning";
  if (level == YARA_ERROR_LEVEL_ERROR)
    ++m->errors;
  else
    ++m->warnings;
  fprintf(stderr, "%s:%d: %s: %s%s%s\n", file ? file : "<input>", line, kind, message, rule ? " in rule " : "",
          rule ? rule->identifier : "");
}

size_t streamWrite(const void* ptr, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(ptr), size * count);
  return count;
}

int usage() {
  fprintf(stderr, "usage: qz_rulepack -o OUT [-rule-version N] [-time UNIX] [-plain] [-atoms TABLE] RULE.yar...\n");
  return 2;
}

// Compiles the sources into the library's saved-rules form.
// With atomTable set, the compiler ranks atoms by that table and reports no slow strings.
bool compile(const std::vector<std::string>& sources, long long ruleVersion, const std::string& atomTable,
             std::string& out) {
  YR_COMPILER* c = nullptr;
  if (yr_compiler_create(&c) != ERROR_SUCCESS) {
    fprintf(stderr, "qz_rulepack: cannot create the YARA compiler\n");
    return false;
  }
  Messages msgs;
  yr_compiler_set_callback(c, onMessage, &msgs);
  bool ok = yr_compiler_define_integer_variable(c, "rule_version", ruleVersion) == ERROR_SUCCESS;
  if (ok && !atomTable.empty() && yr_compiler_load_atom_quality_table(c, atomTable.c_str(), 0) != ERROR_SUCCESS) {
    fprintf(stderr, "qz_rulepack: cannot load the atom quality table %s\n", atomTable.c_str());
    ok = false;
  }
  for (const auto& path : sources) {
    if (!ok) break;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
      fprintf(stderr, "qz_rulepack: %s: %s\n", path.c_str(), strerror(errno));
      ok = false;
      break;
    }
    yr_compiler_add_file(c, f, nullptr, path.c_str());
    fclose(f);
    if (msgs.errors) ok = false;
  }
  if (ok && msgs.warnings) {
    fprintf(stderr, "qz_rulepack: %d warning(s); fix the rules (warnings are not accepted)\n", msgs.warnings);
    ok = false;
  }
  YR_RULES* rules = nullptr;
  if (ok && yr_compiler_get_rules(c, &rules) != ERROR_SUCCESS) {
    fprintf(stderr, "qz_rulepack: cannot build the rule set\n");
    ok = false;
  }
  if (ok) {
    YR_STREAM s{};
    s.user_data = &out;
    s.write = streamWrite;
    if (yr_rules_save_stream(rules, &s) != ERROR_SUCCESS) {
      fprintf(stderr, "qz_rulepack: cannot save the rule set\n");
      ok = false;
    }
  }
  if (rules) yr_rules_destroy(rules);
  yr_compiler_destroy(c);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  long long ruleVersion = 16;
  long long packTime = static_cast<long long>(time(nullptr));
  if (const char* sde = getenv("SOURCE_DATE_EPOCH")) packTime = atoll(sde);
  bool plain = false;
  std::string atomTable;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (a == "-rule-version" && i + 1 < argc) {
      char* end = nullptr;
      ruleVersion = strtoll(argv[++i], &end, 10);
      if (!end || *end) return usage();
    } else if (a == "-time" && i + 1 < argc) {
      packTime = atoll(argv[++i]);
    } else if (a == "-plain") {
      plain = true;
    } else if (a == "-atoms" && i + 1 < argc) {
      atomTable = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      sources.push_back(a);
    }
  }
  if (outPath.empty()) return usage();

  if (yr_initialize() != ERROR_SUCCESS) {
    fprintf(stderr, "qz_rulepack: cannot initialise libyara\n");
    return 1;
  }
  std::string compiled;
  bool ok = compile(sources, ruleVersion, "", compiled);
  if (ok && !atomTable.empty()) {
    compiled.clear();
    ok = compile(sources, ruleVersion, atomTable, compiled);
  }
  yr_finalize();
  if (!ok) return 1;

  std::string out = compiled;
  if (!plain) {
    auto key = qz::RuleKey();
    if (!key.ok()) {
      fprintf(stderr, "qz_rulepack: rule key: %s\n", key.err.Text().c_str());
      return 1;
    }
    auto packed = qz::PackRuleContainer(compiled, key.value, static_cast<int32_t>(ruleVersion), packTime);
    if (!packed.ok()) {
      fprintf(stderr, "qz_rulepack: %s\n", packed.err.Text().c_str());
      return 1;
    }
    out = std::move(packed.value);
  }
  // Write beside the target and rename, so a failed run never leaves half a file.
  std::string tmp = outPath + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  bool written = f && fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f && fclose(f) != 0) written = false;
  if (!written) {
    fprintf(stderr, "qz_rulepack: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
    remove(tmp.c_str());
    return 1;
  }
  if (rename(tmp.c_str(), outPath.c_str()) != 0) {
    fprintf(stderr, "qz_rulepack: cannot rename to %s: %s\n", outPath.c_str(), strerror(errno));
    return 1;
  }
  return 0;
}
