// The interface of a qz command (scan, version, …) as the registry sees it.
//
// The registry makes a fresh FlagSet for every run, calls SetFlags to define
// the command's own flags on it, parses the arguments after the command word
// and then calls Execute with the parsed set; the set's remaining operands are
// the command's operands. Synopsis and Usage texts are returned already
// translated (through T) by the command.
#pragma once

#include <string>

#include "app/flags.h"
#include "common/context.h"

namespace qz {

// Exit statuses of a command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// scan/deepscan with -fail-on: a finding at or above the named level was stored.
inline constexpr int kExitFindings = 3;

class Command {
 public:
  virtual ~Command() = default;
  // The word that selects the command on the command line.
  virtual std::string Name() const = 0;
  // One-line description for the top-level usage.
  virtual std::string Synopsis() const = 0;
  // Usage text, shown before the flag listing by "help <command>".
  virtual std::string Usage() const = 0;
  // Defines the command's flags on a fresh set.
  virtual void SetFlags(FlagSet& fs) = 0;
  // Runs the command; returns kExitSuccess, kExitFailure, kExitUsage or kExitFindings.
  virtual int Execute(const ContextPtr& ctx, FlagSet& fs) = 0;
};

}  // namespace qz
