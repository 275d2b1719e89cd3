/*
 * Builds, checks and splits the frames of the deep-decode protocol, and moves them over file
 * descriptors. newRequestHdr stamps the magic and the caller's pid as Ppid. In the worker,
 * VerifyRequest wants Pid to be its own pid and Ppid to be its parent's pid. The scanner's
 * VerifyResponse wants Ppid to be its own pid, so a response has to keep the request's Ppid.
 * ReadFull and WriteFull retry until exactly n bytes have moved.
 */
#include "decoders/phpdeep/protocol.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstring>

#include "common/file.h"

namespace qz {

namespace {
constexpr uint8_t kMagic[4] = {'d', 'e', 'e', 0};

bool magicOk(const Hdr& h) { return memcmp(h.Magic, kMagic, sizeof kMagic) == 0; }
}  // namespace

// Pid stays 0 here, so the sender must set it to the worker's pid or VerifyRequest refuses the
// frame.
Hdr newRequestHdr(uint32_t type) {
  Hdr h{};
  memcpy(h.Magic, kMagic, sizeof kMagic);
  h.Type = type;
  h.Ppid = static_cast<int64_t>(getpid());
  return h;
}

std::string EncodeSourcePayload(const std::string& name, std::string_view source) {
  const uint32_t n = static_cast<uint32_t>(name.size());
  std::string p(reinterpret_cast<const char*>(&n), sizeof n);
  p += name;
  p += source;
  return p;
}

Error DecodeSourcePayload(const std::string& payload, std::string& name, std::string& source) {
  uint32_t n = 0;
  if (payload.size() < sizeof n) return Error::New("Request: bad source payload");
  memcpy(&n, payload.data(), sizeof n);
  // This subtraction cannot underflow because the payload is at least 4 bytes by now; a 10-byte
  // payload that claims n = 7 leaves 6 < 7 and is refused.
  if (payload.size() - sizeof n < n) return Error::New("Request: bad source payload");
  name = payload.substr(sizeof n, n);
  source = payload.substr(sizeof n + n);
  return Error();
}

std::string MagicText(const Hdr& h) {
  std::string s = "[";
  for (size_t i = 0; i < sizeof h.Magic; i++) {
    if (i) s += ' ';
    s += std::to_string(h.Magic[i]);
  }
  return s + "]";
}

Error VerifyRequest(const Hdr& h) {
  if (!magicOk(h)) return Error::New("Request: Invalid Hdr: " + MagicText(h));
  if (h.Pid != static_cast<int64_t>(getpid())) return Error::New("Invalid pid");
  if (h.Ppid != static_cast<int64_t>(getppid())) return Error::New("Invalid ppid");
  return Error();
}

Error VerifyResponse(const Hdr& h) {
  if (!magicOk(h)) return Error::New("Resp: Invalid Hdr: " + MagicText(h));
  if (h.Ppid != static_cast<int64_t>(getpid())) return Error::New("Resp: Invalid pid");
  return Error();
}

Error ReadFull(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t k = read(fd, p + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return ErrnoError("read", errno);
    // End of input before the first byte is the plain "EOF", which callers can tell apart from a
    // frame cut short.
    if (k == 0) return Error::New(got == 0 ? "EOF" : "unexpected EOF");
    got += static_cast<size_t>(k);
  }
  return Error();
}

Error WriteFull(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t k = write(fd, p + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return ErrnoError("write", errno);
    done += static_cast<size_t>(k);
  }
  return Error();
}

}  // namespace qz
