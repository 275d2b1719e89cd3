// qz_ssdeep_table: prints fuzzy-hash table rows (data/ssdeep.csv) for a folder
// of known webshells.
//
//   qz_ssdeep_table [-start N] DIR...
//
// Every regular file with a script extension gets one row
// "id,hash,language,<language> webshell", hashed over its first 2 MiB exactly as
// the scanner hashes files. Files under 4096 bytes have no hash and are left
// out, and so is a hash already printed. Rows are numbered from N (default 1)
// in walk order (depth-first, byte order).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/fuzzy.h"
#include "engine/options.h"
#include "engine/session.h"

namespace {

const std::map<std::string, std::string> kLanguages = {
    {".php", "php"},   {".php3", "php"}, {".php4", "php"},  {".php5", "php"},  {".phtml", "php"},
    {".asp", "asp"},   {".asa", "asp"},  {".cer", "asp"},   {".aspx", "aspx"}, {".ashx", "aspx"},
    {".asmx", "aspx"}, {".jsp", "jsp"},  {".jspx", "jspx"}, {".pl", "pl"},     {".cgi", "pl"},
};

// A CSV field, quoted when it needs to be.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  long long id = 1;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-start") == 0 && i + 1 < argc) {
      char* end = nullptr;
      id = std::strtoll(argv[++i], &end, 10);
      if (*end != '\0') {
        std::fprintf(stderr, "qz_ssdeep_table: -start needs a number\n");
        return 2;
      }
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "usage: qz_ssdeep_table [-start N] DIR...\n");
    return 2;
  }
  std::set<std::string> seen;
  for (const std::string& dir : dirs) {
    qz::DoWalkDir(dir, [&](const std::string& path) {
      auto lang = kLanguages.find(qz::LowerText(qz::FileExt(path)));
      if (lang == kLanguages.end()) return;
      std::ifstream f(path, std::ios::binary);
      std::string data(static_cast<size_t>(qz::kFuzzyMaxInput), '\0');
      f.read(data.data(), qz::kFuzzyMaxInput);
      data.resize(static_cast<size_t>(f.gcount()));
      std::string hash = qz::FuzzyHash(data);
      if (hash.empty() || !seen.insert(hash).second) return;
      std::printf("%lld,%s,%s,%s\n", id++, csvField(hash).c_str(), csvField(lang->second).c_str(),
                  csvField(lang->second + " webshell").c_str());
    });
  }
  return 0;
}
