// The CSV report written from the result database.
#include <string>

#include "common/log.h"
#include "store/csv.h"
#include "store/sqlite_db.h"

namespace qz {
namespace {

// The UTF-8 byte order mark comes first in the file, ahead of the header row.
const char kBom[] = "\xEF\xBB\xBF";

Error beginCsv(CsvFile& out, const std::string& path) {
  if (Error e = out.Create(path)) return e;
  if (Error e = out.WriteRaw(kBom)) return e;
  return out.WriteRecord({"序号", "类型", "路径"});
}

}  // namespace

// seq is passed by reference and grows only after a row is written successfully, so numbering
// continues across tables. Suspicious rows follow on from the last black row.
Error SQLiteDB::writeRecords(const char* table, CsvFile& out, int64_t& seq, bool logRecords) {
  RowCallback fn = [&](const ScanResult& r) -> Error {
    Error e = out.WriteRecord({std::to_string(seq), r.Description, r.FileName});
    if (e) {
      if (logRecords) LogError(e.Text());
      return e;
    }
    if (logRecords) {
      std::string line = r.ToString();
      // The trailing line feed of ToString is removed before the text goes to the log.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      LogInfo(line);
    }
    ++seq;
    return Error();
  };
  return batchRead(table, 1, fn);
}

// Table errors and close errors are only logged. The call fails only when the file cannot be
// created or its BOM and header cannot be written.
Error SQLiteDB::GenerateReport(const std::string& csvPath) {
  CsvFile out;
  if (Error e = beginCsv(out, csvPath)) return e;
  int64_t seq = 1;
  if (Error e = writeRecords("tbl_b", out, seq, true)) LogWarn(e.Text());
  // seq is one past the last row number here; after 4 black rows it reads 5.
  LogDebug("Read " + std::to_string(seq) + " black record");
  Error suspErr = writeRecords("tbl_s", out, seq, true);
  LogDebug("Read " + std::to_string(seq) + " black and susp record");
  if (suspErr) LogWarn(suspErr.Text());
  if (Error e = out.Close()) LogError(e.Text());
  return Error();
}

Error SQLiteDB::GenerateReportByType(const std::string& csvPath, RTYPE type) {
  CsvFile out;
  if (Error e = beginCsv(out, csvPath)) return e;
  int64_t seq = 1;
  if (type == RTYPE_BLACK) {
    if (Error e = writeRecords("tbl_b", out, seq, false)) LogWarn(e.Text());
  } else if (type == RTYPE_SUSP) {
    (void)writeRecords("tbl_s", out, seq, false);
  }
  if (Error e = out.Close()) LogError(e.Text());
  return Error();
}

}  // namespace qz
