/*
 * Registry keeps the commands in registration order and routes the command line to one of them.
 * Dispatch looks up the first argument, builds a fresh FlagSet, lets the command define its flags,
 * parses the remaining arguments and calls Execute. Help texts come from TopUsage and from
 * Explain, which builds its own throwaway FlagSet. HelpCmd holds a reference to the registry and
 * reads the same texts through it.
 */
#include "app/registry.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qz {

namespace {

// "help [<subcommand>]": describes the registered commands. Its texts are not
// translated.
class HelpCmd : public Command {
 public:
  explicit HelpCmd(Registry& reg) : reg_(reg) {}
  std::string Name() const override { return "help"; }
  std::string Synopsis() const override { return "describe subcommands and their syntax"; }
  std::string Usage() const override {
    return "help [<subcommand>]:\n"
           "\tWith an argument, prints detailed information on the use of\n"
           "\tthe specified subcommand. With no argument, print a list of\n"
           "\tall commands and a brief description of each.\n";
  }
  void SetFlags(FlagSet&) override {}
  int Execute(const ContextPtr&, FlagSet& fs) override {
    // With no operand it prints the list to standard output. With one known name it prints that
    // command's explanation. An unknown name or more than one operand prints help's own usage to
    // the error stream and gives kExitUsage.
    if (fs.NArg() == 0) {
      reg_.Out() << reg_.TopUsage() << std::flush;
      return kExitSuccess;
    }
    if (fs.NArg() == 1) {
      if (Command* c = reg_.Find(fs.Arg(0))) {
        reg_.Out() << reg_.Explain(*c) << std::flush;
        return kExitSuccess;
      }
      reg_.Err() << "Subcommand " << fs.Arg(0) << " not understood\n";
    }
    reg_.Err() << reg_.Explain(*this) << std::flush;
    return kExitUsage;
  }

 private:
  Registry& reg_;
};

}  // namespace

Registry::Registry(std::string prog, std::ostream& out, std::ostream& err)
    : prog_(std::move(prog)), out_(out), err_(err) {}
Registry::~Registry() = default;

void Registry::Register(std::unique_ptr<Command> cmd) { cmds_.push_back(std::move(cmd)); }

// HelpCmd refers to this registry; the registry owns it in cmds_, so it is destroyed with the
// registry.
void Registry::RegisterHelp() { Register(std::make_unique<HelpCmd>(*this)); }

Command* Registry::Find(const std::string& name) const {
  // A linear search: with duplicate names, the first one registered is found.
  for (const auto& c : cmds_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

std::string Registry::TopUsage() const {
  std::string s = "Usage: " + prog_ + " <flags> <subcommand> <subcommand args>\n\n";
  std::vector<const Command*> sorted;
  for (const auto& c : cmds_) sorted.push_back(c.get());
  // A stable sort keeps commands with equal names in registration order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  if (!sorted.empty()) {
    s += "Subcommands:\n";
    for (const Command* c : sorted) {
      std::string name = c->Name();
      // Names are padded to 15 columns: "help" gets 11 spaces.
      if (name.size() < 15) name.append(15 - name.size(), ' ');
      s += "\t" + name + "  " + c->Synopsis() + "\n";
    }
    s += "\n";
  }
  s += "\nUse \"" + prog_ + " flags\" for a list of top-level flags\n";
  return s;
}

std::string Registry::Explain(Command& cmd) const {
  // The flags are defined afresh on each call, so the listing shows definitions and defaults,
  // never parsed values.
  FlagSet fs(cmd.Name());
  cmd.SetFlags(fs);
  return cmd.Usage() + fs.Defaults();
}

int Registry::Dispatch(const ContextPtr& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    err_ << TopUsage() << std::flush;
    return kExitUsage;
  }
  Command* cmd = Find(args[0]);
  if (!cmd) {
    err_ << TopUsage() << std::flush;
    return kExitUsage;
  }
  FlagSet fs(cmd->Name());
  cmd->SetFlags(fs);
  // args[0] is the command word and is not passed to the command's parser.
  if (Error e = fs.Parse(std::vector<std::string>(args.begin() + 1, args.end()))) {
    // A help request prints only the usage, without an error line; both cases end with kExitUsage.
    if (!e.Is(FlagSet::ErrHelp())) err_ << e.Text() << "\n";
    err_ << cmd->Usage() << fs.Defaults() << std::flush;
    return kExitUsage;
  }
  // Flush our streams so that a command writing straight to the terminal
  // cannot overtake text buffered here.
  out_.flush();
  err_.flush();
  return cmd->Execute(ctx, fs);
}

}  // namespace qz
