// Stand-ins for commands that are not built yet. Each keeps the real name,
// synopsis, usage and flags (so "qz help <command>" is already right) and
// fails with a clear line on standard error. See app/commands.h for how a
// real command replaces its stand-in.
#include <functional>
#include <iostream>

#include "app/commands.h"
#include "app/i18n.h"
#include "decoders/phpdeep/worker.h"

namespace qz {

namespace {

class NotBuiltCmd : public Command {
 public:
  NotBuiltCmd(std::string name, std::string synopsis, std::string usage, std::function<void(FlagSet&)> flags)
      : name_(std::move(name)), synopsis_(std::move(synopsis)), usage_(std::move(usage)), flags_(std::move(flags)) {}
  std::string Name() const override { return name_; }
  std::string Synopsis() const override { return T(synopsis_); }
  std::string Usage() const override { return T(usage_); }
  void SetFlags(FlagSet& fs) override {
    if (flags_) flags_(fs);
  }
  int Execute(const ContextPtr&, FlagSet&) override {
    std::cerr << "[!] the " << name_ << " command is not built yet in this qz\n" << std::flush;
    return kExitFailure;
  }

 private:
  std::string name_, synopsis_, usage_;
  std::function<void(FlagSet&)> flags_;
};

}  // namespace

std::unique_ptr<Command> NewVersionCmd() {
  return std::make_unique<NotBuiltCmd>("version", "show app and rule version",
                                       "version [-option] :\n        show app and rule version\n",
                                       [](FlagSet& fs) { fs.String("rule", "", T("set external rule")); });
}

std::unique_ptr<Command> NewUpdateCmd() {
  return std::make_unique<NotBuiltCmd>("update", "update this app", "update :\n  update this app\n", nullptr);
}

// The deep-decode worker of decoders/phpdeep (the process exits with status 0 when it returns).
void RunDeepDecodeWorker(const ContextPtr&) { (void)RunPhpDeepWorker(); }

}  // namespace qz
