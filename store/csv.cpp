/*
 * Builds CSV records one field at a time. A field is quoted only when CsvFieldNeedsQuotes selects
 * it, which also checks whether the field's first UTF-8 character is Unicode white space. CsvFile
 * owns a stdio stream from Create until Close or destruction, and every write goes through it.
 */
#include "store/csv.h"

#include <cerrno>
#include <cstring>

#include "common/file.h"

namespace qz {
namespace {

// Decodes the first UTF-8 sequence of s; returns U+FFFD for a malformed one.
char32_t firstRune(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return c;
  // The lead byte gives the sequence length: 0xC3 means 2 bytes and 0xE3 means 3. A continuation
  // byte (0x80 to 0xBF) in lead position gives 0 and yields U+FFFD.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0xFFFD;
  // 0x7F >> n keeps only the payload bits of the lead byte. For n = 2 the mask is 0x1F, so C3 A9
  // gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t r = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    r = (r << 6) | (b(i) & 0x3F);
  }
  return r;
}

// Unicode white space (the White_Space property).
bool isSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

}  // namespace

bool CsvFieldNeedsQuotes(std::string_view f) {
  // The empty case must return here, because firstRune reads the first byte without checking the
  // length.
  if (f.empty()) return false;
  if (f == "\\.") return true;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return isSpace(firstRune(f));
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    if (!CsvFieldNeedsQuotes(f)) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      // Each inner quote is written twice, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

CsvFile::~CsvFile() {
  if (f_) fclose(f_);
}

Error CsvFile::Create(const std::string& path) {
  path_ = path;
  f_ = fopen(path.c_str(), "wb");
  if (!f_) return PathError("open", path, errno);
  return Error();
}

Error CsvFile::WriteRaw(std::string_view bytes) {
  if (!f_) return Error::New("write " + path_ + ": file already closed");
  if (fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) return PathError("write", path_, errno);
  return Error();
}

Error CsvFile::Close() {
  if (!f_) return Error();
  // errno is saved right after fflush because fclose may overwrite it. A flush failure keeps its
  // own errno in the returned error, and clearing f_ makes a later Close or the destructor do
  // nothing.
  int a = fflush(f_);
  int err = errno;
  int b = fclose(f_);
  if (b != 0 && a == 0) err = errno;
  f_ = nullptr;
  if (a != 0 || b != 0) return PathError("close", path_, err);
  return Error();
}

}  // namespace qz
