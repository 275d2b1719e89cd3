// Runs an external program without a shell, tied to a cancellation context.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/io.h"

namespace qz {

// Runs argv[0] with the arguments argv[1..] (no shell, no PATH search: argv[0]
// is a path). Its standard input is `in` (nullptr: empty), its standard output
// is copied to `out` while it runs, its standard error is read and dropped.
// Only the three standard streams are passed on; no other descriptor of this
// process leaks into the program.
//
// The program is killed with SIGKILL as soon as `ctx` ends. Output is read
// concurrently from both streams, so a program that prints a lot never blocks.
// Once the program has exited, its streams are drained for at most `drainGrace`
// more (a background child that keeps them open cannot hold the call).
//
// Errors: the start error ("fork/exec <path>: <reason>"), the first error of
// `out` (the program is then killed), "exit status N", or "signal: <name>"
// when it was killed.
Error RunCommand(const ContextPtr& ctx, const std::vector<std::string>& argv, Reader* in, Writer& out,
                 std::chrono::milliseconds drainGrace = std::chrono::milliseconds(1000));

// The command line as it is shown in messages: the arguments joined by spaces.
std::string CommandLine(const std::vector<std::string>& argv);

}  // namespace qz
