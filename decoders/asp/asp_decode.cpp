#include "decoders/asp/asp_decode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "decoders/asp/asp_tables.h"

namespace qz {
namespace {

using namespace qz::asp;

constexpr size_t kReadBufferSize = 4096;
constexpr size_t kOutChunk = 64;

constexpr const char* kErrPremature = "Error: Premature end of file.\n";
constexpr const char* kTipCodePage = "Tip: Maybe try another codepage.\n";
constexpr const char* kTipSpecialChars = "Tip: The file seems to contain special characters, try the -cp option.\n";
constexpr const char* kTipCorrupted = "Tip: the file may be corrupted.\n";

// Splits the input into lines without their line ends ("\n" or "\r\n"), read
// through a 4096-byte buffer; a longer line comes in several pieces. A "\r"
// that ends a full buffer is held back so that a "\r\n" split across two
// reads is still recognised.
class LineReader {
 public:
  explicit LineReader(Reader& in) : in_(in) {}

  // The next piece, or false at the end of the input (or on a read error).
  bool Next(const char*& data, size_t& len) {
    for (;;) {
      // Look for a line end in what is buffered.
      const char* start = buf_ + r_;
      size_t avail = w_ - r_;
      if (const void* nl = memchr(start, '\n', avail)) {
        size_t n = static_cast<const char*>(nl) - start;
        r_ += n + 1;
        if (n > 0 && start[n - 1] == '\r') --n;
        data = start;
        len = n;
        return true;
      }
      if (avail == kReadBufferSize) {
        // Full buffer without a line end: hand out a piece of the line.
        size_t n = avail;
        if (start[n - 1] == '\r') --n;
        r_ += n;
        data = start;
        len = n;
        return true;
      }
      if (eof_) {
        if (avail == 0) return false;
        r_ = w_;
        data = start;
        len = avail;
        return true;
      }
      fill();
    }
  }

 private:
  void fill() {
    if (r_ > 0) {
      memmove(buf_, buf_ + r_, w_ - r_);
      w_ -= r_;
      r_ = 0;
    }
    auto res = in_.Read(buf_ + w_, kReadBufferSize - w_);
    if (!res.ok() || res.value == 0) {
      eof_ = true;
      return;
    }
    w_ += res.value;
  }

  Reader& in_;
  char buf_[kReadBufferSize];
  size_t r_ = 0, w_ = 0;
  bool eof_ = false;
};

// A 4096-byte buffered writer; after the first write error it drops everything.
class BufWriter {
 public:
  explicit BufWriter(Writer& out) : out_(out) {}
  void Write(const uint8_t* p, size_t n) {
    if (failed_) return;
    if (n_ + n > sizeof buf_) Flush();
    if (n >= sizeof buf_) {
      pass(reinterpret_cast<const char*>(p), n);
      return;
    }
    memcpy(buf_ + n_, p, n);
    n_ += n;
  }
  void Flush() {
    if (n_ > 0) pass(buf_, n_);
    n_ = 0;
  }

 private:
  void pass(const char* p, size_t n) {
    if (!failed_ && out_.Write(p, n)) failed_ = true;
  }
  Writer& out_;
  char buf_[4096];
  size_t n_ = 0;
  bool failed_ = false;
};

// Value of a hexadecimal digit in 8-bit arithmetic; other characters are not
// rejected and give whatever this yields.
uint8_t hexValue(uint8_t b) {
  uint8_t v = static_cast<uint8_t>(b - 0x30);
  if (v > 9) v = static_cast<uint8_t>(b - 0x37);
  if (v > 16) v = static_cast<uint8_t>(v - 0x20);
  return v;
}

enum State : int {
  kStart = 100,
  kCopy = 101,
  kSkip = 102,
  kChecksum = 103,
  kLength = 104,
  kDecode = 105,
  kEscape = 106,
  kFlushMarker = 107,
  kDoubleByte = 108,
  kStartLength = 109,
  kUrlDigit1 = 110,
  kUrlDigit2 = 111,
  kWaitClose = 112,
  kWaitOpen = 113,
  kEntity = 114,
};

bool isUrlState(int s) { return s == kUrlDigit1 || s == kUrlDigit2; }

// In a sound run only a few steps in a row consume nothing (a start, a marker
// flush, a rewrite); more than this means the machine cycles.
constexpr int kMaxIdleSteps = 64;

}  // namespace

AspDecodeResult AspDecode(AspDecodeOptions& opt, Reader& in, Writer& out) {
  LineReader lines(in);
  BufWriter bw(out);

  int state = kStart;
  int urlSaved = kStart;   // state to return to after a '%XX' translation
  int htmlSaved = kStart;  // state to return to after an entity translation
  int follow = kStart;     // state after kSkip
  uint32_t m = 0;          // marker position, then characters decoded in the block
  uint32_t k = 0;          // flush position of a partial marker
  int n = 0;               // field counter
  uint32_t L = 0;          // encoded characters left in the block
  uint32_t S = 0;          // running checksum
  bool utf8 = false;
  uint8_t h = 0;  // first digit of a '%XX' escape
  char entity[8];
  int entityCount = 0;
  uint8_t lengthField[6] = {};
  uint8_t checksumField[6] = {};
  Error err;

  uint8_t work[kReadBufferSize];  // the current piece; translations rewrite characters in place
  size_t pos = 0, len = 0;
  uint64_t base = 0;                   // input offset of the current piece (line ends not counted)
  uint64_t urlHeld = 0, htmlHeld = 0;  // offsets of the characters a translation produced
  uint64_t lastHere = UINT64_MAX;
  int idleSteps = 0;
  uint8_t outBuf[kOutChunk];
  size_t outN = 0;
  auto emit = [&](uint8_t c) { outBuf[outN++] = c; };

  for (;;) {
    if (pos >= len) {
      const char* data;
      size_t n2;
      if (!lines.Next(data, n2)) break;
      memcpy(work, data, n2);
      base += len;
      pos = 0;
      len = n2;
      continue;
    }
    if (outN == kOutChunk) {
      bw.Write(outBuf, outN);
      outN = 0;
    }
    const uint8_t c = work[pos];

    // Translations come first in every state. A translated character is
    // protected (the option reads 2) until it has been consumed, also when the
    // state it returns to does not consume at once (the start state, a marker
    // flush), so a '%' or '&' that a translation produced is never translated
    // again. Each kind of translation keeps its own return state, so an escape
    // inside an entity name returns into the name and the entity still
    // returns to the state before it; a translation that begins inside one of
    // its own kind abandons the outer one (returning into it would rewrite the
    // same character forever).
    const uint64_t here = base + pos;
    if (opt.UrlDecode == 2 && here != urlHeld) opt.UrlDecode = 1;
    if (opt.HtmlDecode == 2 && here != htmlHeld) opt.HtmlDecode = 1;
    if (opt.UrlDecode == 1 && c == '%') {
      if (!isUrlState(state)) urlSaved = state;
      ++pos;
      state = kUrlDigit1;
      continue;
    }
    if (opt.HtmlDecode == 1 && c == '&') {
      entityCount = 0;
      ++pos;
      if (state != kEntity) htmlSaved = state;
      state = kEntity;
      continue;
    }
    if (here == lastHere) {
      if (++idleSteps > kMaxIdleSteps) {
        bw.Write(outBuf, outN);
        bw.Flush();
        return {0, Error::New("Internal Error: No progress in state: " + std::to_string(state) + "\n")};
      }
    } else {
      lastHere = here;
      idleSteps = 0;
    }

    switch (state) {
      case kStart:
        m = 0;
        state = kCopy;
        break;
      case kCopy:
        if (c == static_cast<uint8_t>(kMarker[m])) {
          ++pos;
          ++m;
        } else if (m > 0) {
          k = 0;
          state = kFlushMarker;
          break;
        } else {
          emit(c);
          ++pos;
        }
        if (m == 4) state = kStartLength;
        break;
      case kFlushMarker:
        emit(static_cast<uint8_t>(kMarker[k]));
        ++k;
        if (--m == 0) state = kCopy;
        break;
      case kStartLength:
        n = 6;
        state = kLength;
        break;
      case kLength:
        lengthField[6 - n] = c;
        ++pos;
        if (--n == 0) {
          L = decodeBase64(lengthField);
          if (opt.Verbose) printf("Msg: Found encoded block containing %u characters.\n", L);
          m = 0;
          n = 2;
          follow = kDecode;
          state = kSkip;
        }
        break;
      case kSkip:
        ++pos;
        if (--n == 0) state = follow;
        break;
      case kDecode:
        if (L == 0) {
          n = 6;
          state = kChecksum;
          break;
        }
        if (c == '@') {
          state = kEscape;
        } else if (c >= 0x80) {
          emit(c);
          if (opt.CodePage == 0 && c <= 0xBF) {
            ++L;  // a UTF-8 continuation byte does not count
            utf8 = true;
          }
          if (opt.CodePage != 0 && isLeadByte(opt.CodePage, c)) state = kDoubleByte;
        } else {
          uint8_t d = kDecodeTables[kColumnSequence[m % 64]][c];
          emit(d);
          S += d;
          ++m;
        }
        ++pos;
        --L;
        break;
      case kEscape: {
        uint8_t d = unescape(c);
        emit(d);
        S += d;
        ++m;
        ++pos;
        --L;
        state = kDecode;
        break;
      }
      case kDoubleByte:
        emit(c);
        ++pos;
        state = kDecode;
        break;
      case kChecksum:
        checksumField[6 - n] = c;
        ++pos;
        if (--n == 0) {
          if (S == decodeBase64(checksumField)) {
            if (opt.Verbose) printf("Msg: Checksum OK\n");
          } else if (opt.CodePage != 0) {
            err = Error::New(kTipCodePage);
          } else if (utf8) {
            err = Error::New(kTipSpecialChars);
          } else {
            err = Error::New(kTipCorrupted);
          }
          S = 0;
          m = 0;
          n = 6;
          follow = opt.ResumeAfterTag ? kWaitClose : kStart;
          state = kSkip;
        }
        break;
      case kWaitClose:
        emit(c);
        ++pos;
        if (c == '>') state = kWaitOpen;
        break;
      case kWaitOpen:
        emit(c);
        ++pos;
        if (c == '<') state = kStart;
        break;
      case kUrlDigit1:
        h = hexValue(c);
        ++pos;
        state = kUrlDigit2;
        break;
      case kUrlDigit2:
        work[pos] = static_cast<uint8_t>(h * 16 + hexValue(c));
        opt.UrlDecode = 2;
        urlHeld = base + pos;
        state = urlSaved;
        break;
      case kEntity:
        if (c == ';') {
          work[pos] = static_cast<uint8_t>(decodeMnemonic(std::string_view(entity, entityCount)));
          opt.HtmlDecode = 2;
          htmlHeld = base + pos;
          state = htmlSaved;
        } else {
          entity[entityCount++] = static_cast<char>(c);
          ++pos;
          if (entityCount == 8) {
            bw.Flush();  // the pending output chunk is deliberately not written
            return {kAspMnemonicTooLong, Error::New("Error: HTML decode encountered a too long mnemonic (" +
                                                    std::string(entity, 7) + "...)\n")};
          }
        }
        break;
      default:
        bw.Write(outBuf, outN);
        bw.Flush();
        return {0, Error::New("Internal Error: Invalid state: " + std::to_string(state) + "\n")};
    }
  }

  if (L > 0) err = Error::New(utf8 ? kTipSpecialChars : kErrPremature);
  bw.Write(outBuf, outN);
  bw.Flush();
  return {0, err};
}

}  // namespace qz
