#include "decoders/phpdeep/protocol.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstring>

namespace qz {

namespace {
constexpr uint8_t kMagic[4] = {'d', 'e', 'e', 0};

bool magicOk(const Hdr& h) { return memcmp(h.Magic, kMagic, sizeof kMagic) == 0; }
}  // namespace

Hdr newRequestHdr(uint32_t type) {
  Hdr h{};
  memcpy(h.Magic, kMagic, sizeof kMagic);
  h.Type = type;
  h.Ppid = static_cast<int64_t>(getpid());
  return h;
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
    if (k < 0) return Error::New(std::string("read: ") + strerror(errno));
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
    if (k < 0) return Error::New(std::string("write: ") + strerror(errno));
    done += static_cast<size_t>(k);
  }
  return Error();
}

}  // namespace qz
