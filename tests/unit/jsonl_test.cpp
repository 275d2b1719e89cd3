// qz-test-libs: qz_store qz_engine_core
#include "store/jsonl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/crypto.h"
#include "common/json_util.h"
#include "engine/file_facts.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

fs::path tempDir() {
  fs::path d = fs::temp_directory_path() / ("qz_jsonl_" + std::to_string(getpid()));
  fs::create_directories(d);
  return d;
}

void writeFile(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

ScanResult finding(const std::string& path, RTYPE type) {
  ScanResult r;
  r.FileName = path;
  r.Type = type;
  r.Rule = "php_eval_request";
  r.Description = "PHP一句话后门";
  r.Lang = "php";
  r.Size = 4;
  r.MD5 = Md5Hex("body");
  r.Matched = {{"$s1", 6, "eval(", 0}};
  return r;
}

}  // namespace

TEST(Jsonl, Utf8Validity) {
  struct {
    const char* s;
    bool valid;
  } cases[] = {
      {"plain/ascii.php", true},
      {"\xe4\xb8\xad\xe6\x96\x87.php", true},  // 中文
      {"\xf0\x9f\x98\x80", true},              // U+1F600
      {"caf\xe9.php", false},                  // Latin-1 byte
      {"\xc0\xaf", false},                     // overlong '/'
      {"\xed\xa0\x80", false},                 // surrogate
      {"\xf4\x90\x80\x80", false},             // above U+10FFFF
      {"\xe4\xb8", false},                     // cut sequence
      {"\x80", false},                         // lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.s), c.valid) << c.s;
}

// A name that is not UTF-8 keeps its exact bytes in filename_base64; a UTF-8
// name has no such field. The verdict record's own keys are all there.
TEST(Jsonl, FindingLineKeepsAnyFileName) {
  const std::string raw = std::string("site/caf\xe9\xff<x>.php");
  auto o = ojson::parse(FindingJSON(finding(raw, RTYPE_BLACK), 7));
  EXPECT_EQ(o["record"], "finding");
  EXPECT_EQ(o["verdict"], "black");
  EXPECT_EQ(o["id"], 7);
  EXPECT_EQ(o["rule"], "php_eval_request");
  EXPECT_EQ(o["description"], "PHP一句话后门");
  EXPECT_EQ(o["yr_matched"][0]["Offset"], 6);
  EXPECT_EQ(Base64Decode(o["yr_matched"][0]["Data"].get<std::string>()).value, "eval(");
  EXPECT_EQ(o["filename"], "site/caf\xef\xbf\xbd\xef\xbf\xbd<x>.php");
  EXPECT_EQ(Base64Decode(o["filename_base64"].get<std::string>()).value, raw);
  EXPECT_TRUE(o["sha256"].is_null());
  EXPECT_TRUE(o["mtime"].is_null());
  EXPECT_EQ(o["decoded"], false);

  ScanResult dec = finding("site/中文.php", RTYPE_SUSP);
  dec.Decoder = "PHP";
  auto d = ojson::parse(FindingJSON(dec, 1));
  EXPECT_EQ(d["verdict"], "suspicious");
  EXPECT_EQ(d["filename"], "site/中文.php");
  EXPECT_FALSE(d.contains("filename_base64"));
  EXPECT_EQ(d["decoded"], true);
}

// SHA-256 and modification time come from the open file, only while it still
// has the content that was judged.
TEST(Jsonl, FileFactsOnlyForTheJudgedContent) {
  fs::path dir = tempDir();
  fs::path f = dir / "shell.php";
  writeFile(f, "body");
  ScanResult r = finding(f.string(), RTYPE_BLACK);
  int fd = ::open(f.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::lseek(fd, 3, SEEK_SET);  // wherever the scan left the offset
  AddFileFacts(r, fd, st);
  EXPECT_EQ(r.SHA256, Sha256Hex("body"));
  ASSERT_TRUE(r.MTime.has_value());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(r.MTime->time_since_epoch()).count(), st.st_mtim.tv_sec);
  EXPECT_EQ(FindingJSON(r, 1).find("\"sha256\":\"" + Sha256Hex("body") + "\"") != std::string::npos, true);

  writeFile(f, "changed");  // same file, other content than the verdict's MD5
  AddFileFacts(r, fd, st);
  EXPECT_TRUE(r.SHA256.empty());
  EXPECT_TRUE(r.MTime.has_value());
  ::close(fd);

  r.MD5.clear();  // a file over the scan limit has no MD5: no SHA-256 either
  AddFileFacts(r, -1, st);
  EXPECT_TRUE(r.SHA256.empty());
  fs::remove_all(dir);
}

// Black findings first, suspicious ones only when asked, numbered on, then the summary.
TEST(Jsonl, ReportSelectionAndSummary) {
  fs::path dir = tempDir();
  JsonlReport rep;
  rep.Add(finding("s1.php", RTYPE_SUSP));
  rep.Add(finding("b1.php", RTYPE_BLACK));
  rep.Add(finding("w.php", RTYPE_WHITE));
  rep.Add(finding("b2.php", RTYPE_BLACK));
  ScanRpt rpt;
  rpt.BlackCount = 2;
  rpt.SuspCount = 1;
  for (bool withSusp : {false, true}) {
    fs::path out = dir / "result.jsonl";
    ASSERT_TRUE(rep.Write(out.string(), withSusp, rpt).ok());
    std::ifstream in(out);
    std::vector<ojson> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(ojson::parse(l));
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["id"], i + 1);
      names.push_back(lines[i]["filename"]);
    }
    std::vector<std::string> want = {"b1.php", "b2.php"};
    if (withSusp) want.push_back("s1.php");
    EXPECT_EQ(names, want);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["record"], "summary");
    EXPECT_EQ(lines.back()["findings"], want.size());
    EXPECT_EQ(lines.back()["b_count"], 2);
    EXPECT_EQ(lines.back()["s_count"], 1);
  }
  EXPECT_FALSE(rep.Write((dir / "no/such/dir/result.jsonl").string(), true, rpt).ok());
  fs::remove_all(dir);
}
