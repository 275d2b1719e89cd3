// The framed protocol between the scanner and its deep-decode workers.
//
// A frame is a 36-byte header followed by `Len` payload bytes. Integers are in
// the host's byte order: both ends are processes of the same executable on the
// same machine. The scanner sends requests (type 4: run a PHP file whose name
// and bytes are the payload, see EncodeSourcePayload; type 3: evaluate the PHP
// code that is the payload) and
// the worker answers each with one response (type 0: captured output; type 1:
// error text) whose header is the request's with `Type` and `Len` replaced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace qz {

enum : uint32_t {
  HDR_TYPE_OUTPUT = 0,  // response: payload is the captured output
  HDR_TYPE_ERROR = 1,   // response: payload is an error text
  HDR_TYPE_FILE = 2,    // retired request (payload was a path the worker opened); refused
  HDR_TYPE_CODE = 3,    // request: payload is PHP code
  HDR_TYPE_SOURCE = 4,  // request: payload is a PHP file's name and bytes
};

// The payload of a type-4 request: the name's length (4 bytes, host order),
// the name (the file's absolute path, shown by the script as its own name;
// the worker never opens it), then the file's bytes.
std::string EncodeSourcePayload(const std::string& name, std::string_view source);
// Splits a type-4 payload; "Request: bad source payload" when it is too short.
Error DecodeSourcePayload(const std::string& payload, std::string& name, std::string& source);

#pragma pack(push, 1)
struct Hdr {
  uint8_t Magic[4];  // "dee" and a zero byte
  uint32_t Type;
  uint32_t Len;
  uint32_t Crc32;   // always 0; responses copy it
  uint32_t Crc32k;  // always 0; responses copy it
  int64_t Ppid;     // the scanner process that sent the request
  int64_t Pid;      // the worker the request is meant for
};
#pragma pack(pop)
static_assert(sizeof(Hdr) == 36, "the frame header is 36 bytes on the wire");

// A header with the magic set, `Type` given, `Ppid` the calling process and
// every other field 0.
Hdr newRequestHdr(uint32_t type);

// Checks a request header in the worker: magic ("Request: Invalid Hdr: %v"),
// `Pid` equal to the own process id ("Invalid pid"), `Ppid` equal to the
// parent's ("Invalid ppid").
Error VerifyRequest(const Hdr& h);

// Checks a response header in the scanner: magic ("Resp: Invalid Hdr: %v") and
// `Ppid` equal to the own process id ("Resp: Invalid pid"). `Type` is not examined.
Error VerifyResponse(const Hdr& h);

// Go-style %v of the four magic bytes, as in "[100 101 101 0]".
std::string MagicText(const Hdr& h);

// Blocking helpers for the worker side: read or write exactly n bytes on a
// file descriptor, retrying on EINTR. A short read at the end of input is the
// error "EOF" (nothing read) or "unexpected EOF" (part read).
Error ReadFull(int fd, void* buf, size_t n);
Error WriteFull(int fd, const void* buf, size_t n);

}  // namespace qz
