// The worker side of deep decoding: the request loop and the worker-mode entry.
//
// A worker is this executable started with -stdin by the scanner's deep
// client. It is handed the bytes of each file to run, never a path. It checks that its parent is the same executable,
// starts the PHP interpreter, confines itself (sandbox.h) and then serves framed requests on its standard input, one at
// a time, answering each on its standard output with what the run printed. Standard output carries nothing but frames:
// the process's descriptor 1 is pointed at standard error before the interpreter starts, and frames go to a private
// copy of the original.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/io.h"
#include "decoders/phpdeep/protocol.h"

namespace qz {

// What the server runs a request with: the interpreter binding in the real
// worker, a stand-in in tests.
class DeepRunner {
 public:
  virtual ~DeepRunner() = default;
  // Runs a PHP file given by its bytes (`name` is what the script sees as its
  // own file name; nothing is opened) in a fresh interpreter request, output to `w`.
  virtual Error DecodeSource(const std::string& name, const std::string& source, Writer& w) = 0;
  // Runs PHP code (no opening tag) in a fresh interpreter request, output to `w`.
  virtual Error DecodeString(const std::string& code, Writer& w) = 0;
};

class PhpDeepServer {
 public:
  explicit PhpDeepServer(std::unique_ptr<DeepRunner> runner) : runner_(std::move(runner)) {}

  // Serves requests from `in` and answers on `out` until the first error;
  // writes that error's text (no line feed) to standard error and returns it.
  Error Run(int in, int out);

  Error decodeSource(const std::string& name, const std::string& source, Writer& w) {
    return runner_->DecodeSource(name, source, w);
  }
  Error decodeString(const std::string& code, Writer& w) { return runner_->DecodeString(code, w); }
  // Sends an error response (type 1) to `req` with the error's text.
  Error responseError(const Hdr& req, const Error& err, int out);

  // Called before each request is run (the worker renews its CPU limit here).
  std::function<void()> beforeRequest;

 private:
  std::unique_ptr<DeepRunner> runner_;
};

using ServerFactory = std::function<Result<std::unique_ptr<PhpDeepServer>>()>;

// Worker-mode entry: the start-up check of the parent (ten messages, in
// order), the interpreter start through `newServer`, the sandbox, then Run.
// Failures are logged at error level and end worker mode; when the scanner
// passed a status descriptor, the worker also reports there that it is ready
// or why it will not serve.
void svrPhpDeepSvr(const ServerFactory& newServer);

}  // namespace qz
