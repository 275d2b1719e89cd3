// qz_atom_quality: builds the atom quality table the rule packer compiles the rules with.
//
//   qz_atom_quality -o data/atom_quality.bin [-every K] TREE...
//
// The YARA compiler keys every string on a short literal (an "atom", at most 4 bytes) and
// verifies the whole string wherever the atom occurs. By default it judges atoms by their bytes
// alone, so "$_PO" (the start of $_POST, present hundreds of times in every PHP application)
// looks as good as "fwri". Given a table of atom qualities it picks, among the literals a string
// must contain, the one that is rarest in real files instead; the matches stay the same, only
// the number of verifications drops.
//
// The table is counted over benign trees of the kind the scanner reads (web applications, system
// files): every K-th regular file, its first MiB. It holds the 4-byte and 3-byte sequences that
// occur at least 4096 times per GiB and the 2-byte sequences that occur at least 16 times, each
// with a quality that falls by 10 per doubling of its frequency. A 3- or 2-byte sequence is
// stored padded with zero bytes. Sequences not in the table count as rare (the library's
// default), which is why the short ones go in at a low threshold: a short atom that finds no
// entry with its prefix would otherwise look like the best one there is.
//
// Output: the library's table format, 5-byte entries (4 atom bytes, 1 quality byte) sorted by
// atom bytes; written beside the target and renamed.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadLimit = 1 << 20;
constexpr double kLongPerGiB = 4096;   // threshold of 4- and 3-byte sequences
constexpr double kShortPerGiB = 16;    // threshold of 2-byte sequences
constexpr double kStepPerDoubling = 10;

int usage() {
  fprintf(stderr, "usage: qz_atom_quality -o OUT [-every K] TREE...\n");
  return 2;
}

// The files counted, in a stable order so that the table does not depend on directory order.
std::vector<std::string> listFiles(const std::vector<std::string>& trees, unsigned every) {
  std::vector<std::string> all;
  for (const auto& t : trees) {
    std::error_code ec;
    fs::recursive_directory_iterator it(t, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
      fprintf(stderr, "qz_atom_quality: %s: %s\n", t.c_str(), ec.message().c_str());
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) all.push_back(it->path().string());
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<std::string> picked;
  for (size_t i = 0; i < all.size(); ++i)
    if (i % every == every - 1) picked.push_back(all[i]);
  return picked;
}

// Reads at most kReadLimit bytes of a file into buf; returns the count (0 on error).
size_t readHead(const std::string& path, std::vector<unsigned char>& buf) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t n = fread(buf.data(), 1, buf.size(), f);
  fclose(f);
  return n;
}

uint8_t qualityOf(double perGiB) {
  double q = 254 - kStepPerDoubling * std::log2(std::max(perGiB, 1.0));
  return static_cast<uint8_t>(std::clamp(std::lround(q), 1L, 254L));
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  unsigned every = 1;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (a == "-every" && i + 1 < argc) {
      every = static_cast<unsigned>(atoi(argv[++i]));
      if (every == 0) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      trees.push_back(a);
    }
  }
  if (outPath.empty() || trees.empty()) return usage();

  std::vector<std::string> files = listFiles(trees, every);
  std::vector<unsigned char> buf(kReadLimit);

  // Pass 1: 2- and 3-byte sequences, counted exactly in flat arrays.
  std::vector<uint64_t> c2(1u << 16), c3(1u << 24);
  uint64_t total = 0;
  for (const auto& p : files) {
    size_t n = readHead(p, buf);
    total += n;
    for (size_t i = 0; i + 1 < n; ++i) {
      ++c2[buf[i] << 8 | buf[i + 1]];
      if (i + 2 < n) ++c3[buf[i] << 16 | buf[i + 1] << 8 | buf[i + 2]];
    }
  }
  if (total == 0) {
    fprintf(stderr, "qz_atom_quality: no bytes read\n");
    return 1;
  }
  const double perGiB = static_cast<double>(1ull << 30) / static_cast<double>(total);
  const uint64_t longMin = static_cast<uint64_t>(std::ceil(kLongPerGiB / perGiB));

  // Pass 2: 4-byte sequences, counted only where their first three bytes are frequent (no other
  // can reach the threshold), which keeps the map small.
  std::unordered_map<uint32_t, uint64_t> c4;
  for (const auto& p : files) {
    size_t n = readHead(p, buf);
    for (size_t i = 0; i + 3 < n; ++i) {
      uint32_t k3 = buf[i] << 16 | buf[i + 1] << 8 | buf[i + 2];
      if (c3[k3] >= longMin) ++c4[k3 << 8 | buf[i + 3]];
    }
  }

  std::vector<std::pair<uint32_t, uint8_t>> entries;
  for (const auto& [k, n] : c4)
    if (n >= longMin) entries.emplace_back(k, qualityOf(n * perGiB));
  for (uint32_t k = 0; k < (1u << 24); ++k)
    if (c3[k] >= longMin) entries.emplace_back(k << 8, qualityOf(c3[k] * perGiB));
  for (uint32_t k = 0; k < (1u << 16); ++k)
    if (c2[k] * perGiB >= kShortPerGiB) entries.emplace_back(k << 16, qualityOf(c2[k] * perGiB));
  std::sort(entries.begin(), entries.end());

  std::string out;
  out.reserve(entries.size() * 5);
  for (const auto& [k, q] : entries) {
    const char e[5] = {static_cast<char>(k >> 24), static_cast<char>(k >> 16), static_cast<char>(k >> 8),
                       static_cast<char>(k), static_cast<char>(q)};
    out.append(e, 5);
  }
  std::string tmp = outPath + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  bool written = f && fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f && fclose(f) != 0) written = false;
  if (!written || rename(tmp.c_str(), outPath.c_str()) != 0) {
    fprintf(stderr, "qz_atom_quality: cannot write %s: %s\n", outPath.c_str(), strerror(errno));
    remove(tmp.c_str());
    return 1;
  }
  fprintf(stderr, "qz_atom_quality: %zu files, %llu bytes, %zu entries\n", files.size(),
          static_cast<unsigned long long>(total), entries.size());
  return 0;
}
