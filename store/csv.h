// CSV text as result.csv carries it: comma-separated fields, a line feed after
// each record, and a field quoted (inner quotes doubled) only when it must be.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace qz {

// True when the field must be written in double quotes: it holds a comma, a
// double quote, CR or LF, begins with a white-space character, or is exactly "\.".
bool CsvFieldNeedsQuotes(std::string_view field);
// One record with its line feed.
std::string CsvRecord(const std::vector<std::string>& fields);

// A CSV file being written. Records are buffered; Close flushes.
class CsvFile {
 public:
  CsvFile() = default;
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Creates (or truncates) the file.
  Error Create(const std::string& path);
  Error WriteRaw(std::string_view bytes);
  Error WriteRecord(const std::vector<std::string>& fields) { return WriteRaw(CsvRecord(fields)); }
  // Flushes and closes; the first write error met is returned.
  Error Close();

 private:
  std::string path_;
  FILE* f_ = nullptr;
};

}  // namespace qz
