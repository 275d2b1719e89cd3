// libFuzzer target: the frames a deep-decode worker reads on its request pipe.
//
// The input is a stream of request frames fed to the worker's request loop
// (PhpDeepServer::Run) over a stand-in runner that echoes the payload (for a
// file request: the name and bytes split out of it). The
// first byte picks how much of each header is made valid as the stream is
// walked, so the checks after the magic are reached too:
//   bit 0: process ids set to the ones the worker expects;
//   bit 1: magic set;
//   bit 2: payload length cut to what the stream still holds.
// Afterwards the answers must be whole frames, one per request at most, each
// a copy of its request header with type 0 or 1 and the length of its payload.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/io.h"
#include "decoders/phpdeep/protocol.h"
#include "decoders/phpdeep/server.h"

namespace {

class EchoRunner : public qz::DeepRunner {
 public:
  // A source request's parts, put back together and split again, are the same.
  qz::Error DecodeSource(const std::string& name, const std::string& source, qz::Writer& w) override {
    std::string n2, s2;
    if (qz::DecodeSourcePayload(qz::EncodeSourcePayload(name, source), n2, s2) || n2 != name || s2 != source) abort();
    if (qz::Error e = w.Write(name.data(), name.size())) return e;
    return w.Write(source.data(), source.size());
  }
  qz::Error DecodeString(const std::string& code, qz::Writer& w) override {
    if (!code.empty() && code[0] == '!') return qz::Error::New("runner failed");
    return w.Write(code.data(), code.size());
  }
};

int memFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) abort();
  return fd;
}

std::string readBack(int fd) {
  std::string s;
  off_t end = lseek(fd, 0, SEEK_END);
  s.resize(static_cast<size_t>(end));
  if (pread(fd, s.data(), s.size(), 0) != end) abort();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t flags = data[0];
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);

  size_t requests = 0;
  for (size_t off = 0; off + sizeof(qz::Hdr) <= in.size();) {
    qz::Hdr h;
    memcpy(&h, in.data() + off, sizeof h);
    if (flags & 1) {
      h.Pid = getpid();
      h.Ppid = getppid();
    }
    if (flags & 2) memcpy(h.Magic, "dee", 4);
    const size_t room = in.size() - off - sizeof h;
    if ((flags & 4) && h.Len > room) h.Len = static_cast<uint32_t>(room);
    memcpy(in.data() + off, &h, sizeof h);
    ++requests;
    off += sizeof h + (h.Len > room ? room : h.Len);
  }

  static const int inFd = memFile("frames-in"), outFd = memFile("frames-out");
  if (ftruncate(inFd, 0) != 0 || ftruncate(outFd, 0) != 0) abort();
  if (pwrite(inFd, in.data(), in.size(), 0) != static_cast<ssize_t>(in.size())) abort();
  if (lseek(inFd, 0, SEEK_SET) != 0 || lseek(outFd, 0, SEEK_SET) != 0) abort();

  static qz::PhpDeepServer* server = [] {
    auto* s = new qz::PhpDeepServer(std::make_unique<EchoRunner>());
    return s;
  }();
  qz::Error err = server->Run(inFd, outFd);
  if (err.ok()) abort();  // the loop only ends on an error (at least end of input)

  const std::string out = readBack(outFd);
  size_t answers = 0;
  for (size_t off = 0; off < out.size();) {
    if (out.size() - off < sizeof(qz::Hdr)) abort();  // a cut header
    qz::Hdr h;
    memcpy(&h, out.data() + off, sizeof h);
    if (memcmp(h.Magic, "dee", 4) != 0 || h.Pid != getpid() || h.Ppid != getppid()) abort();
    if (h.Type != qz::HDR_TYPE_OUTPUT && h.Type != qz::HDR_TYPE_ERROR) abort();
    if (out.size() - off - sizeof h < h.Len) abort();  // a cut payload
    off += sizeof h + h.Len;
    ++answers;
  }
  if (answers > requests) abort();
  return 0;
}
