// Where the rule set's matching time goes, string by string.
//
//   atom_cost [--top N] [--atoms TABLE] RULE.yar... -- LIST
//
// Compiles the rule sources (with TABLE, atoms ranked by that atom quality table, as the rule
// packer does with data/atom_quality.bin), scans every file named in LIST (one path a line) the way the scanner
// does (fast mode, one thread) and charges the work to the strings that cause it:
//   - hits: how often the Aho-Corasick automaton reached one of the string's atoms, i.e. how often
//     libyara had to verify the string at a position (counted by running the rule set's own
//     automaton over the same bytes, as libyara's scan loop does);
//   - re calls / re cycles: calls of the regular-expression engine made to verify the string, and
//     the CPU cycles they took (the engine entry point is wrapped at link time);
//   - files: files in which the string had at least one hit.
// It prints the whole scan's cycles, the share spent in regular-expression verification and in
// conditions, then the top N strings by verification cycles and the rules they belong to, summed.
// A string with many hits and little verification has a short or common atom; one with few hits
// and many cycles has a costly pattern behind a good atom.
#include <x86intrin.h>
#include <yara.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
int __real_yr_re_exec(YR_SCAN_CONTEXT*, const uint8_t*, const uint8_t*, size_t, size_t, int,
                      RE_MATCH_CALLBACK_FUNC, void*, int*);
int __real_yr_execute_code(YR_SCAN_CONTEXT*);
}

namespace {

struct StringCost {
  uint64_t hits = 0, files = 0, reCalls = 0, reCycles = 0;
};

std::unordered_map<const uint8_t*, uint32_t> g_codeOwner;  // regex code -> string index
std::vector<StringCost> g_cost;
uint64_t g_reCycles = 0, g_condCycles = 0;

}  // namespace

extern "C" int __wrap_yr_re_exec(YR_SCAN_CONTEXT* ctx, const uint8_t* code, const uint8_t* in,
                                 size_t fwd, size_t back, int flags, RE_MATCH_CALLBACK_FUNC cb,
                                 void* cbArgs, int* matches) {
  uint64_t t0 = __rdtsc();
  int rc = __real_yr_re_exec(ctx, code, in, fwd, back, flags, cb, cbArgs, matches);
  uint64_t dt = __rdtsc() - t0;
  g_reCycles += dt;
  auto it = g_codeOwner.find(code);
  if (it != g_codeOwner.end()) {
    g_cost[it->second].reCalls++;
    g_cost[it->second].reCycles += dt;
  }
  return rc;
}

extern "C" int __wrap_yr_execute_code(YR_SCAN_CONTEXT* ctx) {
  uint64_t t0 = __rdtsc();
  int rc = __real_yr_execute_code(ctx);
  g_condCycles += __rdtsc() - t0;
  return rc;
}

namespace {

void compileError(int level, const char* file, int line, const YR_RULE*, const char* msg, void*) {
  std::fprintf(stderr, "%s:%d: %s: %s\n", file ? file : "?", line,
               level == YARA_ERROR_LEVEL_ERROR ? "error" : "warning", msg);
}

int ignoreMatches(YR_SCAN_CONTEXT*, int, void*, void*) { return CALLBACK_CONTINUE; }

// Runs the automaton over the data the way libyara's scan loop does and counts, per string, the
// positions at which it would be verified.
void countHits(const YR_RULES* rules, const uint8_t* data, size_t size,
               std::vector<uint32_t>& seen, uint32_t fileNo) {
  const YR_AC_TRANSITION* table = rules->ac_transition_table;
  const uint32_t* matchTable = rules->ac_match_table;
  uint32_t state = YR_AC_ROOT_STATE;
  size_t i = 0;
  auto visit = [&](uint32_t st) {
    if (matchTable[st] == 0) return;
    for (const YR_AC_MATCH* m = &rules->ac_match_pool[matchTable[st] - 1]; m; m = m->next) {
      if (m->backtrack > i) continue;
      uint32_t idx = m->string->idx;
      g_cost[idx].hits++;
      if (seen[idx] != fileNo) {
        seen[idx] = fileNo;
        g_cost[idx].files++;
      }
    }
  };
  while (i < size) {
    visit(state);
    uint16_t index = data[i++] + 1;
    YR_AC_TRANSITION t = table[state + index];
    while (YR_AC_INVALID_TRANSITION(t, index)) {
      if (state != YR_AC_ROOT_STATE) {
        state = YR_AC_NEXT_STATE(table[state]);
        t = table[state + index];
      } else {
        t = 0;
        break;
      }
    }
    state = YR_AC_NEXT_STATE(t);
  }
  visit(state);
}

}  // namespace

int main(int argc, char** argv) {
  size_t top = 25;
  std::vector<std::string> sources;
  std::string list, atoms;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--top") == 0 && i + 1 < argc) {
      top = std::stoul(argv[++i]);
    } else if (std::strcmp(argv[i], "--atoms") == 0 && i + 1 < argc) {
      atoms = argv[++i];
    } else {
      sources.emplace_back(argv[i]);
    }
  }
  if (i + 1 < argc) list = argv[i + 1];
  if (sources.empty() || list.empty()) {
    std::fprintf(stderr, "usage: atom_cost [--top N] [--atoms TABLE] RULE.yar... -- LIST\n");
    return 2;
  }
  yr_initialize();
  YR_COMPILER* compiler = nullptr;
  yr_compiler_create(&compiler);
  yr_compiler_set_callback(compiler, compileError, nullptr);
  if (!atoms.empty() && yr_compiler_load_atom_quality_table(compiler, atoms.c_str(), 0) != ERROR_SUCCESS) {
    std::perror(atoms.c_str());
    return 2;
  }
  for (const auto& s : sources) {
    FILE* f = std::fopen(s.c_str(), "r");
    if (!f) {
      std::perror(s.c_str());
      return 2;
    }
    int errors = yr_compiler_add_file(compiler, f, nullptr, s.c_str());
    std::fclose(f);
    if (errors) return 2;
  }
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS) return 2;

  YR_STRING* str;
  uint32_t nStrings = 0;
  YR_RULE* rule;
  yr_rules_foreach(rules, rule) {
    yr_rule_strings_foreach(rule, str) nStrings = std::max(nStrings, str->idx + 1);
  }
  g_cost.resize(nStrings);
  std::vector<const YR_STRING*> byIdx(nStrings, nullptr);
  std::vector<const YR_RULE*> ruleOf(nStrings, nullptr);
  yr_rules_foreach(rules, rule) {
    yr_rule_strings_foreach(rule, str) {
      byIdx[str->idx] = str;
      ruleOf[str->idx] = rule;
    }
  }
  YR_RULES_STATS stats;
  yr_rules_get_stats(rules, &stats);
  for (uint32_t s = 0; s < stats.ac_tables_size; ++s) {
    if (rules->ac_match_table[s] == 0) continue;
    for (const YR_AC_MATCH* m = &rules->ac_match_pool[rules->ac_match_table[s] - 1]; m; m = m->next) {
      if (m->forward_code) g_codeOwner[m->forward_code] = m->string->idx;
      if (m->backward_code) g_codeOwner[m->backward_code] = m->string->idx;
    }
  }

  // The atoms: the automaton's states are a trie of them, so the path from the root to a state
  // that carries matches is the atom those matches hang on.
  std::vector<std::vector<std::string>> atomsOf(nStrings);
  {
    std::vector<std::pair<uint32_t, std::string>> queue{{YR_AC_ROOT_STATE, std::string()}};
    std::vector<bool> visited(stats.ac_tables_size + 257, false);
    visited[YR_AC_ROOT_STATE] = true;
    for (size_t q = 0; q < queue.size(); ++q) {
      auto [st, atom] = queue[q];
      if (rules->ac_match_table[st] != 0) {
        for (const YR_AC_MATCH* m = &rules->ac_match_pool[rules->ac_match_table[st] - 1]; m;
             m = m->next) {
          auto& list = atomsOf[m->string->idx];
          if (list.size() < 64) list.push_back(atom);
        }
      }
      for (uint16_t c = 1; c <= 256; ++c) {
        YR_AC_TRANSITION t = rules->ac_transition_table[st + c];
        if (YR_AC_INVALID_TRANSITION(t, c)) continue;
        uint32_t next = YR_AC_NEXT_STATE(t);
        if (next == YR_AC_ROOT_STATE || next >= visited.size() || visited[next]) continue;
        visited[next] = true;
        queue.emplace_back(next, atom + char(c - 1));
      }
    }
  }
  auto printable = [](const std::string& a) {
    std::string o;
    for (unsigned char ch : a) {
      if (ch >= 0x20 && ch < 0x7f) {
        o += char(ch);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", ch);
        o += buf;
      }
    }
    return o;
  };

  YR_SCANNER* scanner = nullptr;
  yr_scanner_create(rules, &scanner);
  yr_scanner_set_callback(scanner, ignoreMatches, nullptr);
  yr_scanner_set_flags(scanner, SCAN_FLAGS_FAST_MODE | SCAN_FLAGS_REPORT_RULES_MATCHING);

  std::ifstream in(list);
  std::string path;
  std::vector<uint32_t> seen(nStrings, 0);
  uint32_t files = 0;
  uint64_t bytes = 0, scanCycles = 0;
  while (std::getline(in, path)) {
    std::ifstream f(path, std::ios::binary);
    if (!f) continue;
    std::stringstream ss;
    ss << f.rdbuf();
    std::string data = ss.str();
    ++files;
    bytes += data.size();
    auto* p = reinterpret_cast<const uint8_t*>(data.data());
    uint64_t t0 = __rdtsc();
    yr_scanner_scan_mem(scanner, p, data.size());
    scanCycles += __rdtsc() - t0;
    countHits(rules, p, data.size(), seen, files);
  }

  uint64_t hits = 0, reCalls = 0;
  for (const auto& c : g_cost) {
    hits += c.hits;
    reCalls += c.reCalls;
  }
  std::printf("files %u, %.1f MB; scan %.2f G cycles: regex verification %.1f%%, conditions %.1f%%\n"
              "atom hits %llu, regex verifications %llu\n",
              files, bytes / 1e6, scanCycles / 1e9, 100.0 * g_reCycles / scanCycles,
              100.0 * g_condCycles / scanCycles, (unsigned long long)hits,
              (unsigned long long)reCalls);
  std::vector<uint32_t> order;
  for (uint32_t s = 0; s < nStrings; ++s)
    if (byIdx[s]) order.push_back(s);
  std::sort(order.begin(), order.end(),
            [](uint32_t a, uint32_t b) { return g_cost[a].reCycles > g_cost[b].reCycles; });
  std::printf("\n%-38s %-6s %10s %7s %9s %9s %6s\n", "rule", "string", "hits", "files", "re calls",
              "re Mcyc", "share");
  for (size_t k = 0; k < std::min(top, order.size()); ++k) {
    uint32_t s = order[k];
    const StringCost& c = g_cost[s];
    std::printf("%-38s %-6s %10llu %7llu %9llu %9.1f %5.1f%%\n", ruleOf[s]->identifier,
                byIdx[s]->identifier, (unsigned long long)c.hits, (unsigned long long)c.files,
                (unsigned long long)c.reCalls, c.reCycles / 1e6, 100.0 * c.reCycles / scanCycles);
    std::string atoms;
    for (size_t a = 0; a < atomsOf[s].size() && a < 12; ++a) atoms += " [" + printable(atomsOf[s][a]) + "]";
    std::printf("    atoms (%zu):%s\n", atomsOf[s].size(), atoms.c_str());
  }
  std::sort(order.begin(), order.end(),
            [](uint32_t a, uint32_t b) { return g_cost[a].hits > g_cost[b].hits; });
  std::printf("\nby hits\n");
  for (size_t k = 0; k < std::min(top, order.size()); ++k) {
    uint32_t s = order[k];
    const StringCost& c = g_cost[s];
    std::printf("%-38s %-6s %10llu %7llu %9llu %9.1f\n", ruleOf[s]->identifier, byIdx[s]->identifier,
                (unsigned long long)c.hits, (unsigned long long)c.files,
                (unsigned long long)c.reCalls, c.reCycles / 1e6);
  }
  std::map<std::string, uint64_t> perRule;
  for (uint32_t s : order) perRule[ruleOf[s]->identifier] += g_cost[s].reCycles;
  std::vector<std::pair<uint64_t, std::string>> rr;
  for (auto& [name, cyc] : perRule) rr.emplace_back(cyc, name);
  std::sort(rr.rbegin(), rr.rend());
  std::printf("\nrules by regex verification\n");
  for (size_t k = 0; k < std::min(top, rr.size()); ++k)
    std::printf("%-38s %9.1f Mcyc %5.1f%%\n", rr[k].second.c_str(), rr[k].first / 1e6,
                100.0 * rr[k].first / scanCycles);
  yr_scanner_destroy(scanner);
  yr_rules_destroy(rules);
  yr_compiler_destroy(compiler);
  yr_finalize();
  return 0;
}
