// The process entry of qz. Every process (command-line tool or deep-decode
// worker) runs the same start-up sequence:
//   1-3. fixed tables and build values (InitBuildInfo);
//   4.   the deepscan command is created first;
//   5.   paths from /proc/self/exe (status 2 when that cannot be read);
//   6.   localisation (InitLocalisation);
//   7.   the crash reporter is armed for the entry routine;
//   8-13. the global flags -level and -stdin are parsed; -stdin turns the
//        process into a deep-decode worker, otherwise the registry dispatches
//        the first operand to a command.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qz {

// The whole entry routine; returns the process's exit status.
int Main(int argc, char** argv);

// Steps 4 and 8 to 13 for an already initialised process: registers the
// commands, parses the global flags from `args` (the arguments after the
// program name) and runs the worker or the named command. `prog` is the
// program name shown in usage texts.
int RunCommandLine(const std::string& prog, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qz
