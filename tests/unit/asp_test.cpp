// qz-test-libs: qz_asp qz_engine_core
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoders/asp/asp_adapter.h"
#include "decoders/asp/asp_decode.h"
#include "decoders/asp/asp_tables.h"
#include "tests/support/asp_encoder.h"

namespace qz {
namespace {

using testing::AspEncodeBlock;
using testing::AspField;

// Hands out the input at most `chunk` bytes per read, to shake the line reader.
class ChunkReader : public Reader {
 public:
  // Holds the whole input and a read offset; `chunk` caps every read, so a chunk of 1 or 7 splits
  // even a short input into many reads.
  ChunkReader(std::string s, size_t chunk) : s_(std::move(s)), chunk_(chunk) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // Each read returns the smallest of the caller's room, the chunk size and the bytes left, so
    // once the input is used up every further read returns 0.
    size_t k = std::min({n, chunk_, s_.size() - off_});
    memcpy(buf, s_.data() + off_, k);
    off_ += k;
    return k;
  }

 private:
  std::string s_;
  size_t chunk_;
  size_t off_ = 0;
};

// Everything one AspDecode run leaves behind: the written text, the result code and the error
// text, which the tests expect to be empty when no error or tip was set.
struct Decoded {
  std::string out;
  int code;
  std::string err;
};

// Runs AspDecode over `in` through a ChunkReader into a StringWriter; with the default chunk of 1
// << 20 bytes, reads are limited only by the decoder's own buffer.
Decoded decode(const std::string& in, AspDecodeOptions opt = {}, size_t chunk = 1 << 20) {
  ChunkReader r(in, chunk);
  StringWriter w;
  AspDecodeResult res = AspDecode(opt, r, w);
  return {w.Data(), res.Code, res.Err.Text()};
}

// Options with only CodePage set, so a block is decoded with the same code page the encoder used
// for it.
AspDecodeOptions cp(int codePage) {
  AspDecodeOptions o;
  o.CodePage = codePage;
  return o;
}

// AspField must agree with the decoder's own reader of six-character fields for zero, small, mixed
// and all-ones values.
TEST(AspTables, FieldsAreLittleEndianBase64) {
  for (uint32_t v : {0u, 1u, 2u, 0xB1u, 0x1234u, 0x12345678u, 0xFFFFFFFFu}) {
    std::string f = AspField(v);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(asp::decodeBase64(reinterpret_cast<const uint8_t*>(f.data())), v) << f;
  }
  // A hand-written field for 2: the bytes 02 00 00 00 give 'A' for the first six zero bits, then
  // 'g' (32) for the low two bits of 0x02 followed by four zero bits.
  const uint8_t two[6] = {'A', 'g', 'A', 'A', 'A', 'A'};
  EXPECT_EQ(asp::decodeBase64(two), 2u);
  const uint8_t high[6] = {0x80, 0xFF, 'A', 'A', 'A', 'A'};  // non-digits are worth 0
  EXPECT_EQ(asp::decodeBase64(high), 0u);
}

// Mnemonics are case-sensitive, and an unknown or empty name gives '?'; unescape gives '?' for an
// unknown ASCII letter but passes 0xC8 through; lead bytes are probed inside and outside each code
// page's range.
TEST(AspTables, EntitiesEscapesAndLeadBytes) {
  EXPECT_EQ(asp::decodeMnemonic("lt"), '<');
  EXPECT_EQ(asp::decodeMnemonic("verbar"), '|');
  EXPECT_EQ(asp::decodeMnemonic("tilde"), '~');
  EXPECT_EQ(asp::decodeMnemonic("LT"), '?');
  EXPECT_EQ(asp::decodeMnemonic(""), '?');
  EXPECT_EQ(asp::unescape('#'), 0x0D);
  EXPECT_EQ(asp::unescape('x'), '?');
  EXPECT_EQ(asp::unescape(0xC8), 0xC8);
  EXPECT_TRUE(asp::isLeadByte(936, 0xA1));
  EXPECT_FALSE(asp::isLeadByte(936, 0xA0));
  EXPECT_TRUE(asp::isLeadByte(1361, 0xD8));
  EXPECT_FALSE(asp::isLeadByte(1361, 0xD5));
  EXPECT_TRUE(asp::isLeadByte(932, 0x9F));
  EXPECT_FALSE(asp::isLeadByte(932, 0xA0));
  EXPECT_FALSE(asp::isLeadByte(1252, 0xC0));
}

// Worked by hand from the tables: 'H' in column 1 is 0x75 'u', 'i' in column 2
// is 0x62 'b'; length 2 is "AgAAAA", checksum 0x48+0x69 = 0xB1 is "sQAAAA".
TEST(AspDecode, KnownAnswer) {
  Decoded d = decode("x#@~^AgAAAA==ubsQAAAA==^#~@y");
  EXPECT_EQ(d.out, "xHiy");
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.err, "");
  // The encoder must produce exactly the hand-checked block, which is what lets the round-trip
  // tests below rest on it.
  EXPECT_EQ(AspEncodeBlock("Hi").block, "#@~^AgAAAA==ubsQAAAA==^#~@");
}

// Each case is encoded, wrapped in text on both sides, then decoded with the same code page; the
// output must be the surrounding text around the exact plain input, with code 0 and no message.
TEST(AspDecode, RoundTrips) {
  std::string printable;
  for (int c = 0x20; c < 0x7F; ++c) printable += static_cast<char>(c);
  struct Case {
    const char* name;
    std::string plain;
    int codePage;
  } cases[] = {
      {"every printable character", printable, 0},
      {"escapes", "a\r\nb<c>d@e@#@&@!@*@$", 0},
      {"tab, DEL and other control bytes", "a\tb\x7f\x01\x1f", 0},
      {"vbscript", "<%\r\nSet fso = CreateObject(\"Scripting.FileSystemObject\")\r\nResponse.Write(\"ok\")\r\n%>", 0},
      {"column sequence wraps", std::string(200, 'q') + printable + printable, 0},
      {"longer than the read buffer", std::string(9000, 'Z') + "@end", 0},
      {"code page 936", "\xd6\xd0\xce\xc4 \xb0\x40 x=\"\xc4\xe3\xba\xc3\"", 936},
      {"code page 936 non-lead high byte",
       "a\x80"
       "b",
       936},
      {"utf-8 without code page", "s = \"\xe4\xb8\xad\xe6\x96\x87\" ' \xc3\xa9.", 0},
  };
  // The column sequence repeats every 64 characters, so 200 'q' cross it several times; 9000 'Z'
  // cross the 4096-byte read buffer; in the 936 pair "\xb0\x40" the trail byte is '@', which must
  // stay raw instead of becoming an escape.
  for (const auto& c : cases) {
    auto enc = AspEncodeBlock(c.plain, c.codePage);
    Decoded d = decode("pre " + enc.block + " post", cp(c.codePage));
    EXPECT_EQ(d.out, "pre " + c.plain + " post") << c.name;
    EXPECT_EQ(d.code, 0) << c.name;
    EXPECT_EQ(d.err, "") << c.name;
  }
}

// The length field counts what the decoder counts: two per escape, one per plain or high
// character.
TEST(AspDecode, CountsOfLength) {
  // The escapes '@#@&' count four characters; a 936 pair and a UTF-8 sequence one each.
  EXPECT_EQ(AspEncodeBlock("\r\n").length, 4u);
  // 0xB0 is a lead byte in 936, so it carries 0x40 along and the pair counts once.
  EXPECT_EQ(AspEncodeBlock("\xb0\x40", 936).length, 1u);
  // Only 0xE4 counts; 0xB8 and 0xAD fall in the continuation range 0x80-0xBF.
  EXPECT_EQ(AspEncodeBlock("\xe4\xb8\xad").length, 1u);
  // A length one short of the real one ends the block early: the last
  // character is then read as part of the checksum field and the text after
  // it is shifted, so the checksum cannot match.
  auto enc = AspEncodeBlock("abc");
  std::string shortBlock = enc.block;
  // Offset 4 is just past the four-character marker "#@~^", so this overwrites the six-character
  // length field with 2.
  shortBlock.replace(4, 6, AspField(2));
  EXPECT_EQ(decode(shortBlock).err, "Tip: the file may be corrupted.\n");
}

TEST(AspDecode, Table) {
  auto good = AspEncodeBlock("Response.Write 1");
  auto bad = AspEncodeBlock("Response.Write 1", 0, 1);
  auto badGbk = AspEncodeBlock("x=\"\xc4\xe3\"", 936, 1);
  auto badUtf8 = AspEncodeBlock("x=\"\xc3\xa9\"", 0, 1);
  auto utf8 = AspEncodeBlock("x=\"\xc3\xa9\" & y");
  // A block with length 0 and checksum 0 and no body between the fields; it must decode to nothing
  // and leave the brackets on both sides.
  std::string zero = "#@~^" + AspField(0) + "==" + AspField(0) + "==^#~@";
  struct Case {
    const char* name;
    std::string in;
    AspDecodeOptions opt;
    std::string out;
    int code;
    std::string err;
  } cases[] = {
      {"line ends dropped", "a\nb\r\nc\rd\n", {}, "abc\rd", 0, ""},
      {"partial marker is copied", "#@x#@~y", {}, "#@x#@~y", 0, ""},
      {"marker after a stray #", "#" + good.block, {}, "#Response.Write 1", 0, ""},
      {"marker across line ends", "#@\n~^" + good.block.substr(4), {}, "Response.Write 1", 0, ""},
      {"trailing partial marker is not output", "abc#@~", {}, "abc", 0, ""},
      {"zero length block", "[" + zero + "]", {}, "[]", 0, ""},
      {"wrong checksum still decodes",
       bad.block + "!",
       {},
       "Response.Write 1!",
       0,
       "Tip: the file may be corrupted.\n"},
      {"wrong checksum with a code page", badGbk.block, cp(936), "x=\"\xc4\xe3\"", 0,
       "Tip: Maybe try another codepage.\n"},
      {"wrong checksum after utf-8",
       badUtf8.block,
       {},
       "x=\"\xc3\xa9\"",
       0,
       "Tip: The file seems to contain special characters, try the -cp option.\n"},
      {"later error replaces an earlier one",
       bad.block + good.block.substr(0, 15),
       {},
       "Response.Write 1Res",
       0,
       "Error: Premature end of file.\n"},
      {"a later good block keeps the earlier tip",
       bad.block + good.block,
       {},
       "Response.Write 1Response.Write 1",
       0,
       "Tip: the file may be corrupted.\n"},
      {"premature end", good.block.substr(0, 4 + 6 + 2 + 3), {}, "Res", 0, "Error: Premature end of file.\n"},
      {"premature end after utf-8",
       utf8.block.substr(0, 4 + 6 + 2 + 6),
       {},
       "x=\"\xc3\xa9\"",
       0,
       "Tip: The file seems to contain special characters, try the -cp option.\n"},
      // The length check comes before the trail bytes of a UTF-8 sequence that
      // ends the text: they are read as the checksum field.
      {"utf-8 sequence ending the text runs into the checksum",
       AspEncodeBlock("x\xc3\xa9").block,
       {},
       "x\xc3@",
       0,
       "Tip: the file may be corrupted.\n"},
      {"end inside the checksum is no error",
       good.block.substr(0, good.block.size() - 9),
       {},
       "Response.Write 1",
       0,
       ""},
  };
  // Line ends: "\n" and "\r\n" vanish while a lone "\r" stays, which is why a marker split by "\n"
  // still counts. Cuts: 15 characters are 4 of marker, 6 of length, "==" and 3 body characters
  // ("Res"); 4 + 6 + 2 + 6 keeps all six body bytes of the UTF-8 text; dropping the last 9
  // characters leaves 3 of the 6 checksum characters.
  for (auto& c : cases) {
    Decoded d = decode(c.in, c.opt);
    EXPECT_EQ(d.out, c.out) << c.name;
    EXPECT_EQ(d.code, c.code) << c.name;
    EXPECT_EQ(d.err, c.err) << c.name;
  }
}

TEST(AspDecode, Translations) {
  AspDecodeOptions url;
  url.UrlDecode = 1;
  AspDecodeOptions html;
  html.HtmlDecode = 1;
  AspDecodeOptions both;
  both.UrlDecode = 1;
  both.HtmlDecode = 1;
  // Plain text of the block; it is then escaped whole as %XX and, separately, with each '#' turned
  // into an entity.
  auto blk = AspEncodeBlock("Eval(Request(\"c\"))");
  // The whole block escaped as %XX still decodes: translation comes first.
  std::string escaped;
  // Every byte, letters included, becomes '%' plus two upper-case hex digits, so nothing of the
  // marker survives in plain form.
  for (unsigned char ch : blk.block) {
    char hex[4];
    snprintf(hex, sizeof hex, "%%%02X", ch);
    escaped += hex;
  }
  std::string htmlBlock = blk.block;
  // The search resumes five characters on, just past the inserted "&num;", so each replaced '#' is
  // visited once.
  for (size_t i = 0; (i = htmlBlock.find('#', i)) != std::string::npos; i += 5) htmlBlock.replace(i, 1, "&num;");
  struct Case {
    const char* name;
    std::string in;
    AspDecodeOptions opt;
    std::string out;
    int code;
    std::string err;
  } cases[] = {
      {"%41", "x%41y", url, "xAy", 0, ""},
      {"translated % is not translated again", "%2541", url, "%41", 0, ""},
      {"... also after text", "x%2541", url, "x%41", 0, ""},
      {"... also during a marker flush", "#@%2541", url, "#@%41", 0, ""},
      {"translated & is not translated again", "&amp;lt;", html, "&lt;", 0, ""},
      {"lower-case digits", "%6a%4A", url, "jJ", 0, ""},
      {"off by default", "%41&lt;", {}, "%41&lt;", 0, ""},
      {"escaped block", escaped, url, "Eval(Request(\"c\"))", 0, ""},
      {"&lt;", "a&lt;b", html, "a<b", 0, ""},
      {"unknown entity", "&foo;", html, "?", 0, ""},
      {"seven characters are allowed", "&abcdefg;", html, "?", 0, ""},
      {"entity in a block", htmlBlock, html, "Eval(Request(\"c\"))", 0, ""},
      {"too long mnemonic", "&abcdefgh;", html, "", 10,
       "Error: HTML decode encountered a too long mnemonic (abcdefg...)\n"},
      {"entity then escape", "&amp;%41", both, "&A", 0, ""},
      // Nested translations return to the state outside both and never loop.
      {"escape inside an escape", "%4%41z", url, "Az", 0, ""},
      {"entity inside an entity", "&a&semi;z", html, ";z", 0, ""},
      {"escape inside an entity", "&l%74;z", both, "<z", 0, ""},
      {"escape ending an entity", "&semi%3Bz", both, ";z", 0, ""},
      {"entity inside an escape", "%4&excl;z", both, "\nz", 0, ""},  // 0x40 + hex('!') wraps to 0x0A
  };
  // Translation runs before block decoding, so an escaped or entity-written marker still opens a
  // block; a translated '%' or '&' is never translated again, and a too-long mnemonic stops the
  // run with code 10.
  for (auto& c : cases) {
    Decoded d = decode(c.in, c.opt);
    EXPECT_EQ(d.out, c.out) << c.name;
    EXPECT_EQ(d.code, c.code) << c.name;
    EXPECT_EQ(d.err, c.err) << c.name;
  }
}

TEST(AspDecode, TooLongMnemonicDropsThePendingChunk) {
  // Output goes out 64 bytes at a time; the stop writes only complete chunks.
  AspDecodeOptions html;
  html.HtmlDecode = 1;
  // 100 'x' fill one 64-byte chunk and leave 36 bytes pending; those 36 and everything after the
  // mnemonic are lost.
  Decoded d = decode(std::string(100, 'x') + "&abcdefgh;tail", html);
  EXPECT_EQ(d.code, 10);
  EXPECT_EQ(d.out, std::string(64, 'x'));
}

TEST(AspDecode, ResumeAfterTag) {
  auto a = AspEncodeBlock("one");
  auto b = AspEncodeBlock("two");
  AspDecodeOptions resume;
  resume.ResumeAfterTag = true;
  // With the option, the first block is decoded, the second block before "%><%" is copied as is,
  // and only the block after that tag is decoded; without it every block is decoded.
  std::string in = a.block + " " + b.block + " %><%" + b.block;
  Decoded d = decode(in, resume);
  EXPECT_EQ(d.out, "one " + b.block + " %><%two");
  EXPECT_EQ(decode(in).out, "one two %><%two");
}

TEST(AspDecode, ReadSizesDoNotMatter) {
  // "\r\n" straddling the 4096-byte read buffer, a lone '\r' at its end, long lines.
  auto blk = AspEncodeBlock(std::string(5000, 'k') + "\r\n");
  std::vector<std::string> inputs = {
      std::string(4095, 'a') + "\r\nb",
      std::string(4095, 'a') + "\rb\n",
      std::string(4096, 'a') + "\r\n\r\nb",
      std::string(8191, 'c') + "\r" + "\n" + blk.block + "\n" + std::string(3000, 'd'),
      "x\r",
  };
  for (const auto& in : inputs) {
    // `want` is the input with each '\n' and each '\r' directly before a '\n' removed; a lone
    // '\r', also one at the very end, is kept.
    std::string want;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '\n') continue;
      if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
      want += in[i];
    }
    // For the input holding a block, the decoded text replaces the block and what follows: 5000
    // 'k', the block's own "\r\n", which survives because it is encoded as escapes, then 3000 'd'
    // without the dropped '\n'.
    if (want.find("#@~^") != std::string::npos) {
      want = want.substr(0, want.find("#@~^")) + std::string(5000, 'k') + "\r\n" + std::string(3000, 'd');
    }
    // Chunk sizes of 1 and 7 split every "\r\n" and marker in different places; 4096 matches the
    // read buffer; 1 << 20 leaves reads unlimited.
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1 << 20)}) {
      Decoded d = decode(in, {}, chunk);
      EXPECT_EQ(d.out, want) << "chunk " << chunk << " size " << in.size();
      EXPECT_EQ(d.err, "");
    }
  }
}

TEST(AspDecode, VerboseMessages) {
  AspDecodeOptions v;
  v.Verbose = true;
  ::testing::internal::CaptureStdout();
  Decoded d = decode(AspEncodeBlock("hello").block, v);
  // Flushes stdout first, so text still held in the C stream buffer reaches the capture.
  fflush(stdout);
  std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(d.out, "hello");
  EXPECT_EQ(text, "Msg: Found encoded block containing 5 characters.\nMsg: Checksum OK\n");
}

TEST(AspDecode, WriteErrorsAreIgnored) {
  struct FailingWriter : Writer {
    using Writer::Write;
    int calls = 0;
    Error Write(const char*, size_t) override {
      ++calls;
      return Error::New("disk full");
    }
  } w;
  // 10000 bytes of plain text go to the writer before the corrupt block; the first write fails,
  // yet the run still returns code 0 and the checksum tip.
  StringReader r(std::string(10000, 'a') + AspEncodeBlock("zz", 0, 1).block);
  AspDecodeOptions opt;
  AspDecodeResult res = AspDecode(opt, r, w);
  EXPECT_EQ(res.Code, 0);
  EXPECT_EQ(res.Err.Text(), "Tip: the file may be corrupted.\n");
  EXPECT_EQ(w.calls, 1);  // the writer is not hammered after it failed
}

TEST(ASPDecodeAdapter, DecodesWithCodePage936AndNeverFails) {
  ASPDecode dec;
  EXPECT_EQ(dec.Name(), "ASP");
  auto ctx = Context::Background();

  // A checksum off by 5: the adapter still returns success and writes the decoded text, with the
  // 936 pair kept whole.
  StringReader gbk(AspEncodeBlock("a=\"\xb0\x40\"", 936, 5).block);  // wrong checksum
  StringWriter out;
  EXPECT_TRUE(dec.DecodeFromStream(ctx, gbk, out).ok());
  EXPECT_EQ(out.Data(), "a=\"\xb0\x40\"");

  std::string path = ::testing::TempDir() + "asp_adapter_test.asp";
  std::ofstream(path, std::ios::binary) << testing::AspEncodePage("Response.Write \"hi\"");
  StringWriter fileOut;
  EXPECT_TRUE(dec.DecodeFromFile(ctx, path, fileOut).ok());
  // The page's "\r\n" line ends are dropped, and the text around the block is copied unchanged.
  EXPECT_EQ(fileOut.Data(), "<%@ LANGUAGE = VBScript.Encode %><%Response.Write \"hi\"%>");
  std::remove(path.c_str());

  StringWriter none;
  // The file was removed just before, so opening it fails, and the error text names the path.
  Error e = dec.DecodeFromFile(ctx, path, none);
  EXPECT_FALSE(e.ok());
  EXPECT_NE(e.Text().find(path), std::string::npos);

  auto factory = NewASPDecode();
  EXPECT_EQ(factory->Name(), "ASP");
}

TEST(ASPDecodeAdapter, EndToEndFixtureIsAnEncodedPage) {
  // tests/fixtures/decoders/encoded_shell.asp is the encoder's page for this script.
  std::ifstream f(std::string(QZ_SOURCE_DIR) + "/tests/fixtures/decoders/encoded_shell.asp", std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The fixture must match the encoder's page byte for byte, so a change to either shows up here.
  EXPECT_EQ(page, testing::AspEncodePage("eval request(\"cmd\")"));
  StringReader r(page);
  StringWriter out;
  EXPECT_TRUE(ASPDecode().DecodeFromStream(Context::Background(), r, out).ok());
  EXPECT_EQ(out.Data(), "<%@ LANGUAGE = VBScript.Encode %><%eval request(\"cmd\")%>");
}

TEST(ASPDecodeAdapter, ContainsFailuresInsideTheDecoder) {
  struct ThrowingReader : Reader {
    int reads = 0;
    Result<size_t> Read(char* buf, size_t n) override {
      // The first read hands out up to 9000 'p'; every later read throws.
      if (reads++ > 0) throw std::runtime_error("broken stream");
      std::string s(9000, 'p');
      size_t k = std::min(n, s.size());
      memcpy(buf, s.data(), k);
      return k;
    }
  } r;
  ASPDecode dec;
  StringWriter out;
  // The exception stays inside the adapter, which still reports success.
  EXPECT_TRUE(dec.DecodeFromStream(Context::Background(), r, out).ok());
  // Whatever was written before the throw is only 'p' bytes and at most one 4096-byte read's
  // worth.
  EXPECT_LE(out.Data().size(), 4096u);
  EXPECT_EQ(out.Data().find_first_not_of('p'), std::string::npos);
}

}  // namespace
}  // namespace qz
