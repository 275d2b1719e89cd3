// qz-test-libs: qz_engine qz_asp qz_phpexternal
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "decoders/asp/asp_adapter.h"
#include "decoders/phpexternal/php_decode.h"
#include "engine/yara_scanner.h"
#include "tests/support/asp_encoder.h"
#include "tests/unit/engine_test_util.h"

namespace qz {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Reads the whole rule fixture from the source tree into one string. A file that cannot be opened
// yields an empty string, not an error.
std::string fixtureRules() {
  std::ifstream f(std::string(QZ_SOURCE_DIR) + "/tests/fixtures/decoders/langscan.yar");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A PHP decoder that records its calls and answers with a fixed text or error.
class FakeDecoder : public Decoder {
 public:
  // A default Error is passed when a case wants the decoder to succeed.
  FakeDecoder(std::string output, Error err = Error()) : output_(std::move(output)), err_(std::move(err)) {}
  // Writes its fixed output even when it then returns an error. This lets the "decoder error" case
  // check that text from a failing decoder is not judged.
  Error DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) override {
    paths.push_back(path);
    // Measured at call time. A call without a deadline records the largest duration, which fails
    // the 30-second upper bound checked by the tests.
    deadlineLeft = ctx->HasDeadline() ? ctx->Deadline() - Context::Clock::now() : Context::Clock::duration::max();
    w.Write(output_);
    return err_;
  }
  // A scan hands over the bytes it read; the name is the file's absolute path.
  PendingDecode BeginDecodeSource(const ContextPtr& ctx, const std::string& name, std::string, Writer& w) override {
    // The source bytes are dropped and the call goes through DecodeFromFile. Both entry points
    // therefore record the same path and deadline, and the result is already complete.
    return PendingDecode(DecodeFromFile(ctx, name, w));
  }
  // Returns an error, so a scan that took the stream route would not get the fixed output.
  Error DecodeFromStream(const ContextPtr&, Reader&, Writer&) override { return Error::New("not used"); }
  void Destroy() override {}
  // This name is what a decoded verdict carries in ScanResult::Decoder, as the PHP cases expect.
  std::string Name() const override { return "phpdeep-client"; }

  // Public so a test can check, after a scan, how often and with which path the decoder was
  // called.
  std::vector<std::string> paths;
  Context::Clock::duration deadlineLeft{};

 private:
  std::string output_;
  Error err_;
};

class LangScanTest : public ::testing::Test {
 protected:
  // Each test gets a new scanner built from the fixture rules, with no decoder installed yet.
  void SetUp() override { scanner = testing::ScannerFor(fixtureRules()); }
  // Ownership moves to the scanner; the raw pointer is kept only so the test can inspect the
  // calls. Each test reads it before installing the next fake.
  FakeDecoder* installFake(std::string output, Error err = Error()) {
    auto d = std::make_unique<FakeDecoder>(std::move(output), std::move(err));
    FakeDecoder* raw = d.get();
    scanner->SetPhpDecoder(std::move(d));
    return raw;
  }
  std::unique_ptr<YaraScanner> scanner;
  TempDir dir;
};

// ---- PHP ----

TEST_F(LangScanTest, PhpWithoutDecoderWithdrawsDecodeRules) {
  WriteFile(dir / "a.php", "<?php NEEDS_DECODING_MARKER");
  WriteFile(dir / "b.php", "<?php BLACK_MARKER");
  // With no PHP decoder, a rule meant for decoded text is withdrawn. The file comes out white with
  // no rule and handle 0, but Decode is 1 and the description says why.
  Result<ScanResult> a = scanner->ScanPHP(dir / "a.php");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value.Type, RTYPE_WHITE);
  EXPECT_EQ(a.value.Rule, "");
  EXPECT_EQ(a.value.Handle, 0);
  EXPECT_EQ(a.value.Decode, 1);
  EXPECT_EQ(a.value.Description, "only meaningful on decoded text");
  EXPECT_EQ(a.value.FileName, dir / "a.php");

  // A plain-text rule still fires without a decoder. Decoder stays empty because the match came
  // from the file's own bytes.
  Result<ScanResult> b = scanner->ScanPHP(dir / "b.php");
  EXPECT_EQ(b.value.Type, RTYPE_BLACK);
  EXPECT_EQ(b.value.Rule, "decoders_black_marker");
  EXPECT_EQ(b.value.Decoder, "");
}

TEST_F(LangScanTest, PhpDecodedTextIsMatched) {
  // The prefix an evaluated lambda adds to decoded output. It is cut only when the output starts
  // with it, as the next two cases show.
  const std::string lambda = "Evaluating 'function __lambda_func(){";
  struct Case {
    const char* name;
    std::string output;
    Error err;
    RTYPE type;
    std::string rule;
    std::string decoder;
  } cases[] = {
      {"decoded shell",
       "eval(DECODED_SHELL_MARKER);",
       {},
       RTYPE_BLACK,
       "decoders_php_decoded_marker",
       "phpdeep-client"},
      {"prefix added", "DECODED_AT_START;", {}, RTYPE_BLACK, "decoders_php_prefix_at_start", "phpdeep-client"},
      {"lambda prefix cut",
       lambda + "DECODED_AT_START echo 1;}",
       {},
       RTYPE_BLACK,
       "decoders_php_prefix_at_start",
       "phpdeep-client"},
      {"lambda prefix elsewhere is kept", "x" + lambda + "DECODED_AT_START", {}, RTYPE_WHITE, "", ""},
      {"output of 10 bytes is no decoded text", "BLACK_MARK", {}, RTYPE_WHITE, "", ""},
      {"decoder error", "DECODED_SHELL_MARKER", Error::New("exit status 1"), RTYPE_WHITE, "", ""},
      {"clean decoded text", "echo 'hello world';", {}, RTYPE_WHITE, "", ""},
  };
  // The source is 42 bytes, checked below. Each case changes only the decoder's answer, so the
  // verdict differences come from the decoded text alone.
  std::string path = dir / "shell.php";
  WriteFile(path, "<?php $x = base64_decode('...'); eval($x);");
  for (auto& c : cases) {
    // A new fake per case, so paths holds only this scan's call.
    FakeDecoder* fake = installFake(c.output, c.err);
    Result<ScanResult> r = scanner->ScanPHP(path);
    EXPECT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value.Type, c.type) << c.name;
    EXPECT_EQ(r.value.Rule, c.rule) << c.name;
    EXPECT_EQ(r.value.Decoder, c.decoder) << c.name;
    EXPECT_EQ(r.value.FileName, path) << c.name;
    // MD5 and Size always describe the file on disk, even when the verdict comes from decoded
    // text.
    EXPECT_EQ(r.value.MD5, YaraScanner::GetMemMD5("<?php $x = base64_decode('...'); eval($x);")) << c.name;
    EXPECT_EQ(r.value.Size, 42) << c.name;
    // Exactly one decoder call, made with the path as given here.
    EXPECT_EQ(fake->paths, std::vector<std::string>{path}) << c.name;
    // A generous deadline: an external program running hostile code may never end.
    EXPECT_GT(fake->deadlineLeft, std::chrono::seconds(25)) << c.name;
    EXPECT_LE(fake->deadlineLeft, std::chrono::seconds(30)) << c.name;
    if (c.type == RTYPE_BLACK) {
      EXPECT_EQ(r.value.Ssdeep, "") << c.name;  // decoded text has no fuzzy hash
    }
  }
}

// The stronger verdict of the file's own text and of its decoded text is kept: a
// suspicion found in the decoded text never lowers a black file to suspicious.
TEST_F(LangScanTest, PhpDecodedAndPlainVerdictsKeepTheStronger) {
  struct Case {
    const char* name;
    const char* source;
    const char* output;
    RTYPE type;
    const char* rule;
    const char* decoder;
  } cases[] = {
      {"black file, suspicious decoded text", "<?php BLACK_MARKER eval($x);", "echo SUSP_MARKER here;", RTYPE_BLACK,
       "decoders_black_marker", ""},
      {"black file, black decoded text", "<?php BLACK_MARKER eval($x);", "eval(DECODED_SHELL_MARKER);",
       RTYPE_BLACK, "decoders_php_decoded_marker", "phpdeep-client"},
      {"suspicious file, black decoded text", "<?php SUSP_MARKER eval($x);", "eval(DECODED_SHELL_MARKER);",
       RTYPE_BLACK, "decoders_php_decoded_marker", "phpdeep-client"},
      {"clean file, suspicious decoded text", "<?php eval($x);", "echo SUSP_MARKER here;", RTYPE_SUSP,
       "decoders_suspicious_marker", "phpdeep-client"},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "f.php";
    WriteFile(path, c.source);
    installFake(c.output);
    Result<ScanResult> r = scanner->ScanPHP(path);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value.Type, c.type) << c.name;
    EXPECT_EQ(r.value.Rule, c.rule) << c.name;
    EXPECT_EQ(r.value.Decoder, c.decoder) << c.name;
    EXPECT_EQ(r.value.MD5, YaraScanner::GetMemMD5(c.source)) << c.name;
    EXPECT_EQ(r.value.Size, static_cast<int64_t>(std::string(c.source).size())) << c.name;
  }
}

// The files are all 'a' and match nothing themselves. A black verdict can only come from the
// fake's marker output, so it shows whether the file was offered. Sizes 0 and 5 are not offered, 6
// is, and 300000 still is.
TEST_F(LangScanTest, PhpSizeWindow) {
  struct Case {
    int64_t size;
    bool offered;
  } cases[] = {{0, false}, {5, false}, {6, true}, {262143, true}, {262144, true}, {300000, true}};  // no upper cut-off
  for (auto& c : cases) {
    std::string path = dir / ("s" + std::to_string(c.size) + ".php");
    WriteFile(path, std::string(static_cast<size_t>(c.size), 'a'));
    FakeDecoder* fake = installFake("DECODED_SHELL_MARKER");
    Result<ScanResult> r = scanner->ScanPHP(path);
    EXPECT_EQ(!fake->paths.empty(), c.offered) << c.size;
    EXPECT_EQ(r.value.Type, c.offered ? RTYPE_BLACK : RTYPE_WHITE) << c.size;
    // Size is the exact file length whether or not the decoder ran.
    EXPECT_EQ(r.value.Size, c.size) << c.size;
  }
}

TEST_F(LangScanTest, PhpDecoderGetsTheAbsolutePath) {
  WriteFile(dir / "sub/rel.php", "<?php echo 1;");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Changes the process working directory. It is restored before any assertion, so a failure
  // cannot leave later tests in the wrong directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  FakeDecoder* fake = installFake("DECODED_SHELL_MARKER");
  Result<ScanResult> r = scanner->ScanPHP("./sub/../sub/rel.php");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(fake->paths.size(), 1u);
  // The decoder gets the canonical path, with "." and ".." resolved. FileName keeps the relative
  // path as it was walked.
  EXPECT_EQ(fake->paths[0], std::filesystem::canonical(dir / "sub/rel.php").string());
  EXPECT_EQ(r.value.FileName, "./sub/../sub/rel.php");  // the path as walked
}

// A file that cannot be opened gives a failed result with unknown type and no file name, for PHP
// and ASP alike.
TEST_F(LangScanTest, PhpOrAspThatCannotBeOpened) {
  installFake("DECODED_SHELL_MARKER");
  scanner->SetAspDecoder(NewASPDecode());
  for (const char* name : {"missing.php", "missing.asp"}) {
    bool php = std::string(name).ends_with(".php");
    Result<ScanResult> r = php ? scanner->ScanPHP(dir / name) : scanner->ScanASP(dir / name);
    EXPECT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.value.Type, RTYPE_UKNOWN) << name;
    EXPECT_EQ(r.value.FileName, "") << name;
  }
}

TEST_F(LangScanTest, PhpThroughAnExternalProgram) {
  std::string prog = dir / "dec.sh";
  // Prints the file in upper case. "<?php decoded_shell_marker();" (29 bytes) becomes text
  // containing DECODED_SHELL_MARKER.
  WriteFile(prog, "#!/bin/sh\ncat \"$1\" | tr 'a-z' 'A-Z'\n");
  chmod(prog.c_str(), 0755);
  std::string fail = dir / "fail.sh";
  // Prints the marker but exits with status 1. The white verdict below shows that output from a
  // failed run is thrown away.
  WriteFile(fail, "#!/bin/sh\necho DECODED_SHELL_MARKER; exit 1\n");
  chmod(fail.c_str(), 0755);
  std::string php = dir / "up.php";
  WriteFile(php, "<?php decoded_shell_marker();");

  scanner->SetPhpDecoder(NewPHPDecode(prog, "PHP"));
  Result<ScanResult> r = scanner->ScanPHP(php);
  // The black verdict comes through the external program, whose label "PHP" is the second argument
  // to NewPHPDecode.
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.Decoder, "PHP");
  EXPECT_EQ(r.value.Size, 29);

  scanner->SetPhpDecoder(NewPHPDecode(fail, "PHP"));
  r = scanner->ScanPHP(php);
  EXPECT_EQ(r.value.Type, RTYPE_WHITE);
  EXPECT_EQ(r.value.Decoder, "");

  // A decoder that prints without end is stopped once its output passes the cap.
  std::string endless = dir / "endless.sh";
  WriteFile(endless, "#!/bin/sh\necho DECODED_SHELL_MARKER; exec yes\n");
  chmod(endless.c_str(), 0755);
  // "exec yes" keeps writing after the marker. The 20-second bound is below the 25-second floor of
  // the decode deadline seen above, so the stop must come from the output cap. The white verdict
  // shows that capped output is not judged.
  scanner->SetPhpDecoder(NewPHPDecode(endless, "PHP"));
  auto t0 = std::chrono::steady_clock::now();
  r = scanner->ScanPHP(php);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_EQ(r.value.Type, RTYPE_WHITE);
}

// ---- ASP ----

TEST_F(LangScanTest, AspEncodedShellIsCaughtOnlyWhenDecoded) {
  // The encoded page hides the shell text. With no ASP decoder installed, the plain scan below
  // sees nothing and stays white.
  std::string page = testing::AspEncodePage("Eval Request(\"cmd\")\r\nResponse.Write \"ok\"");
  std::string path = dir / "enc.asp";
  WriteFile(path, page);

  Result<ScanResult> plain = scanner->ScanASP(path);
  EXPECT_EQ(plain.value.Type, RTYPE_WHITE);

  scanner->SetAspDecoder(NewASPDecode());
  Result<ScanResult> r = scanner->ScanASP(path);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.Decoder, "ASP");
  EXPECT_EQ(r.value.FileName, path);
  // MD5 and Size belong to the encoded page on disk, not to the decoded script.
  EXPECT_EQ(r.value.MD5, YaraScanner::GetMemMD5(page));
  EXPECT_EQ(r.value.Size, static_cast<int64_t>(page.size()));
  ASSERT_FALSE(r.value.Matched.empty());
  EXPECT_EQ(r.value.Matched[0].Data, "Eval Request(");  // offsets and data refer to the decoded text
}

TEST_F(LangScanTest, AspSizeWindow) {
  scanner->SetAspDecoder(NewASPDecode());
  // The rule matches the text either way; only a decoded match names the decoder.
  struct Case {
    std::string content;
    std::string decoder;
  } cases[] = {
      {"SHORT_67890", "ASP"},    // 11 bytes: decoded
      {"SHORT_6789", ""},        // 10 bytes: matched as it is
      {"SHO\nRT_6789", ""},      // 11 bytes, but the decoded output of 10 counts as none (and the file is clean)
      {"SHO\nRT_67890", "ASP"},  // the line end is gone in the decoded text only
  };
  for (auto& c : cases) {
    std::string path = dir / "w.asp";
    WriteFile(path, c.content);
    Result<ScanResult> r = scanner->ScanASP(path);
    EXPECT_EQ(r.value.Decoder, c.decoder) << c.content;
    EXPECT_EQ(r.value.Type,
              c.content.find("SHORT") != std::string::npos || !c.decoder.empty() ? RTYPE_BLACK : RTYPE_WHITE)
        << c.content;
    EXPECT_EQ(r.value.Size, static_cast<int64_t>(c.content.size())) << c.content;
  }
  WriteFile(dir / "w.asp", "SHO\nRT_67890");
  // "SHO\nRT_67890" is 12 bytes. With the limit set to 12 it is no longer decoded, so a file must
  // be smaller than MaxDecodeSize to be decoded.
  scanner->MaxDecodeSize = 12;
  EXPECT_EQ(scanner->ScanASP(dir / "w.asp").value.Type, RTYPE_WHITE);  // 12 bytes: not decoded any more
}

// ---- Java archives ----

struct ZipEntry {
  std::string name;
  std::string data;
  // A regular file with mode 0644. It is stored in the high 16 bits of the external attributes.
  uint32_t unixMode = 0100644;
  // -1 means the real size. Any value of 0 or more forces the raw write path so the headers can
  // hold a false size.
  int64_t claimedSize = -1;  // written into the headers instead of the real size
  // Flips one bit of the stored CRC, so extraction of this entry fails its checksum.
  bool badCrc = false;
};

std::string rawDeflate(const std::string& data) {
  z_stream s{};
  // Negative window bits give raw deflate with no zlib header or trailer, which is what a zip
  // entry stores.
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Sized by deflateBound plus a margin, so one Z_FINISH call can write everything. total_out then
  // trims the result.
  std::string out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void makeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& e : entries) {
    zip_fileinfo zi{};
    zi.external_fa = static_cast<uLong>(e.unixMode) << 16;
    // Only lying entries are written raw. Honest ones let minizip compute the size and CRC itself.
    bool raw = e.claimedSize >= 0 || e.badCrc;
    // Version made by: Unix (3) in the high byte, so the mode is read from the attributes.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                      raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0, 0),
              ZIP_OK);
    if (raw) {
      std::string comp = rawDeflate(e.data);
      zipWriteInFileInZip(zf, comp.data(), static_cast<unsigned>(comp.size()));
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
      if (e.badCrc) crc ^= 1;
      uint64_t size = e.claimedSize >= 0 ? static_cast<uint64_t>(e.claimedSize) : e.data.size();
      // Closes the raw entry with the chosen uncompressed size and CRC. This is what makes the
      // headers disagree with the real data.
      zipCloseFileInZipRaw64(zf, size, crc);
    } else {
      // Entries with no data, such as directories, are closed without a write.
      if (!e.data.empty()) zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size()));
      zipCloseFileInZip(zf);
    }
  }
  zipClose(zf, nullptr);
}

class WarTest : public LangScanTest {
 protected:
  void SetUp() override {
    LangScanTest::SetUp();
    unpackDir = dir / "unpack";
    std::filesystem::create_directories(unpackDir);
    // Unpacking goes into a folder the test owns, so TearDown can check that nothing is left in
    // it.
    scanner->tmpDir = unpackDir;
    // Collects log lines so a test can check which errors were logged, or that none were.
    SetLogSink([this](const std::string& line) { logs += line + "\n"; });
  }
  void TearDown() override {
    // Removed before the check below, so the lambda never outlives this fixture's logs.
    SetLogSink(nullptr);
    // Whatever happened, the private folder is gone.
    EXPECT_TRUE(std::filesystem::is_empty(unpackDir)) << "left behind in " << unpackDir;
  }
  Result<ScanResult> scan(const std::vector<ZipEntry>& entries) {
    std::string war = dir / "app.war";
    // Removed first so each case builds a new archive instead of reusing an old file.
    std::filesystem::remove(war);
    makeZip(war, entries);
    return scanner->ScanWAR(war);
  }
  std::string unpackDir;
  std::string logs;
};

TEST_F(WarTest, SuspiciousThenBlackEndsBlackAndStops) {
  Result<ScanResult> r = scan({
      {"WEB-INF/", ""},
      {"WEB-INF/a.jsp", "<% SUSP_MARKER %>"},
      {"WEB-INF/b.jsp", "<% BLACK_MARKER %>"},
      // Never extracted: unpacking stopped at the black member (it would fail loudly).
      {"WEB-INF/c.jsp", std::string(100000, 'z'), 0100644, 1},
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.Rule, "decoders_black_marker");
  EXPECT_EQ(r.value.FileName, dir / "app.war");
  // SubName is built from the unpack folder's generated name and the member's path inside the
  // archive.
  EXPECT_TRUE(r.value.SubName.starts_with("szipproc_")) << r.value.SubName;
  EXPECT_TRUE(r.value.SubName.ends_with("/WEB-INF/b.jsp")) << r.value.SubName;
  EXPECT_EQ(r.value.MD5, YaraScanner::GetMemMD5("<% BLACK_MARKER %>"));
  // No log lines means c.jsp, whose false size would fail its checksum and log, was never
  // extracted.
  EXPECT_EQ(logs, "");
}

TEST_F(WarTest, OutcomesByContent) {
  std::string innerJar = dir / "inner.jar";
  // The inner jar's member is deflated, so the marker text is not in the jar's bytes. A white
  // verdict shows the jar is judged as one file and not unpacked further.
  makeZip(innerJar, {{"x.jsp", "BLACK_MARKER BLACK_MARKER BLACK_MARKER"}});
  std::ifstream jf(innerJar, std::ios::binary);
  std::string jarBytes((std::istreambuf_iterator<char>(jf)), std::istreambuf_iterator<char>());
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    RTYPE type;
    std::string subSuffix;
  } cases[] = {
      {"all clean", {{"a.jsp", "hello"}, {"b/c.jsp", "world"}}, RTYPE_WHITE, ""},
      {"later suspicious replaces earlier",
       {{"a.jsp", "SUSP_MARKER 1"}, {"b.jsp", "SUSP_MARKER 2"}},
       RTYPE_SUSP,
       "/b.jsp"},
      {"a jar inside is one file", {{"WEB-INF/lib/inner.jar", jarBytes}}, RTYPE_WHITE, ""},
      {"unreadable permissions are still scanned",
       {{"locked.jsp", "BLACK_MARKER", 0100000}},
       RTYPE_BLACK,
       "/locked.jsp"},
      {"absolute names land inside", {{"/etc/cron.d/x.jsp", "BLACK_MARKER"}}, RTYPE_BLACK, "/etc/cron.d/x.jsp"},
      {"members before a broken one count",
       {{"a.jsp", "SUSP_MARKER"}, {"b.jsp", "BLACK_MARKER", 0100644, -1, true}, {"c.jsp", "BLACK_MARKER"}},
       RTYPE_SUSP,
       "/a.jsp"},
  };
  for (auto& c : cases) {
    Result<ScanResult> r = scan(c.entries);
    EXPECT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value.Type, c.type) << c.name;
    if (c.type == RTYPE_WHITE) {
      // A clean archive is a clean file: its own path and MD5 (which an incremental rescan keeps).
      EXPECT_EQ(r.value.FileName, dir / "app.war") << c.name;
      // GetFileMD5 hashes the archive itself, the same value a clean plain file would carry.
      EXPECT_EQ(r.value.MD5, scanner->GetFileMD5(dir / "app.war").md5) << c.name;
      EXPECT_EQ(r.value.SubName, "") << c.name;
    } else {
      EXPECT_EQ(r.value.FileName, dir / "app.war") << c.name;
      EXPECT_TRUE(r.value.SubName.ends_with(c.subSuffix)) << c.name << ": " << r.value.SubName;
    }
    // Checked after each case as well as in TearDown, so a leftover is tied to the case that
    // caused it.
    EXPECT_TRUE(std::filesystem::is_empty(unpackDir)) << c.name;
  }
}

TEST_F(WarTest, NamesThatLeaveTheFolderStayInside) {
  Result<ScanResult> r = scan({{"../../x.jsp", "BLACK_MARKER"}});
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);  // extracted and matched, under a fresh name
  EXPECT_TRUE(r.value.SubName.starts_with("szipproc_")) << r.value.SubName;
  // The escaping name is replaced, so SubName holds no "..".
  EXPECT_EQ(r.value.SubName.find(".."), std::string::npos) << r.value.SubName;
  for (const std::string& p : {dir / "x.jsp", unpackDir + "/x.jsp", dir.path() + "/../x.jsp"}) {
    EXPECT_FALSE(std::filesystem::exists(p)) << p;
  }
  // Entries named only "..", "../" or "./" are tolerated alongside a member whose path climbs out.
  r = scan({{"a/../../../y.jsp", "SUSP_MARKER"}, {"..", ""}, {"../", ""}, {"./", ""}});
  EXPECT_EQ(r.value.Type, RTYPE_SUSP);
  EXPECT_FALSE(std::filesystem::exists(dir / "y.jsp"));
}

TEST_F(WarTest, SizeLimits) {
  // With a 4096-byte limit, the first case totals 12+4000=4012 and is unpacked. The second totals
  // 12+5000=5012 and is refused before any extraction.
  scanner->maxUnzipSize = 4096;
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    RTYPE type;
    std::string log;
  } cases[] = {
      {"within the limit", {{"a.jsp", "BLACK_MARKER" + std::string(4000, ' ')}}, RTYPE_BLACK, ""},
      {"declared sizes over the limit: nothing extracted",
       {{"a.jsp", "BLACK_MARKER"}, {"b.bin", std::string(5000, 'x')}},
       RTYPE_UKNOWN,
       "ZIP UNCOMPRESS OVERLIMIT"},
      // The reader stops at the declared size, so the rest is never written; the
      // entry then fails its checksum and unpacking ends.
      {"entry claims 1 byte but inflates past the limit",
       {{"a.jsp", "BLACK_MARKER" + std::string(1 << 20, ' '), 0100644, 1}},
       RTYPE_UKNOWN,
       "checksum error"},
      {"a liar after an honest member",
       {{"a.jsp", "SUSP_MARKER"}, {"b.jsp", "BLACK_MARKER" + std::string(3000, ' '), 0100644, 1}},
       RTYPE_SUSP,
       "checksum error"},
      {"declared sizes that overflow",
       {{"a.jsp", "x", 0100644, INT64_MAX}, {"b.jsp", "x", 0100644, INT64_MAX}},
       RTYPE_UKNOWN,
       "ZIP UNCOMPRESS OVERLIMIT"},
  };
  for (auto& c : cases) {
    // Cleared per case, so each log check sees only this scan's lines.
    logs.clear();
    Result<ScanResult> r = scan(c.entries);
    EXPECT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value.Type, c.type) << c.name;
    // An archive not read through carries no MD5: an incremental rescan reads it again.
    if (c.type == RTYPE_UKNOWN) {
      // Unknown archives have an empty MD5, unlike clean ones, which carry the archive's MD5.
      EXPECT_EQ(r.value.MD5, "") << c.name;
    }
    if (c.log.empty()) {
      EXPECT_EQ(logs, "") << c.name;
    } else {
      EXPECT_NE(logs.find(c.log), std::string::npos) << c.name << logs;
    }
    EXPECT_TRUE(std::filesystem::is_empty(unpackDir)) << c.name;
  }
}

TEST_F(WarTest, NotAnArchive) {
  WriteFile(dir / "bad.war", "BLACK_MARKER, but no zip");
  Result<ScanResult> r = scanner->ScanWAR(dir / "bad.war");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value.Type, RTYPE_UKNOWN);
  // Unlike ScanPHP on a missing file, ScanWAR returns ok with an unknown type, both for non-zip
  // content and for a missing archive.
  r = scanner->ScanWAR(dir / "missing.war");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value.Type, RTYPE_UKNOWN);
}

TEST_F(WarTest, SystemTempFolderAndEmptySubName) {
  // With tmpDir empty the archive is unpacked in $TMPDIR and no relative SubName can be formed.
  std::string tmp = dir / "systmp";
  std::filesystem::create_directories(tmp);
  const char* old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  // TMPDIR is pointed at a folder inside the test directory and put back, or unset, right after
  // the scan, before any assertion runs.
  setenv("TMPDIR", tmp.c_str(), 1);
  scanner->tmpDir = "";
  Result<ScanResult> r = scan({{"a.jsp", "BLACK_MARKER"}});
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(r.value.Type, RTYPE_BLACK);
  EXPECT_EQ(r.value.SubName, "");
  // The system temp folder is also left empty after unpacking.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
}  // namespace qz
