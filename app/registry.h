// The command registry: holds the commands in registration order and
// dispatches the first operand of the command line to one of them.
//
// Output goes to the two streams given at construction (standard output and
// standard error in the program, string streams in tests).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/command.h"
#include "common/context.h"

namespace qz {

class Registry {
 public:
  // `prog` is the program name shown in usage texts (the last path component
  // of the first command-line argument).
  Registry(std::string prog, std::ostream& out, std::ostream& err);
  ~Registry();

  void Register(std::unique_ptr<Command> cmd);
  // Registers the registry's own help command.
  void RegisterHelp();

  // Runs the command named by args[0] with the rest as its arguments; returns
  // its status, or 2 (top-level usage on the error stream) when args is empty,
  // names no command, or the command's flags do not parse.
  int Dispatch(const ContextPtr& ctx, const std::vector<std::string>& args);

  // The top-level usage text: commands sorted by name with their synopses.
  std::string TopUsage() const;
  // A command's usage text followed by its flag listing.
  std::string Explain(Command& cmd) const;
  Command* Find(const std::string& name) const;
  const std::vector<std::unique_ptr<Command>>& Commands() const { return cmds_; }
  std::ostream& Out() const { return out_; }
  std::ostream& Err() const { return err_; }

 private:
  std::string prog_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::unique_ptr<Command>> cmds_;
};

}  // namespace qz
