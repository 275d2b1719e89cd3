/*
 * Adapts the external PHP program to the Decoder interface: each entry point builds an argument
 * list around Bin and hands it, with an optional input stream, to the shared run helper. That
 * helper starts the program through RunCommand and turns a clean exit after the context's deadline
 * into a timeout error.
 */
#include "decoders/phpexternal/php_decode.h"

#include <vector>

#include "decoders/phpexternal/command.h"

namespace qz {
namespace {

Error run(const ContextPtr& ctx, const std::vector<std::string>& argv, Reader* in, Writer& w) {
  if (Error e = RunCommand(ctx, argv, in, w)) return e;
  // The program can exit successfully just as the deadline passes; that case is still reported as
  // a timeout rather than a success.
  if (ctx->HasDeadline() && Context::Clock::now() >= ctx->Deadline()) {
    return Error::New("command " + CommandLine(argv) + " timed out");
  }
  return Error();
}

}  // namespace

Error PHPDecode::DecodeFromFile(const ContextPtr& ctx, const std::string& path, Writer& w) {
  return run(ctx, {Bin, path}, nullptr, w);
}

PendingDecode PHPDecode::BeginDecodeSource(const ContextPtr& ctx, const std::string&, std::string source, Writer& w) {
  // `in` lives only until run returns, so the decode finishes here and PendingDecode holds just
  // its error.
  StringReader in(std::move(source));
  return PendingDecode(run(ctx, {Bin, "/dev/stdin"}, &in, w));
}

Error PHPDecode::DecodeFromStream(const ContextPtr& ctx, Reader& r, Writer& w) { return run(ctx, {Bin}, &r, w); }

std::unique_ptr<Decoder> NewPHPDecode(const std::string& path, const std::string& name) {
  return std::make_unique<PHPDecode>(path, name);
}

}  // namespace qz
