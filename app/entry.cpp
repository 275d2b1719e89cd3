/*
 * Runs the process: Main sets up the build values, paths, crash reporting and localisation in that
 * order, then runs RunCommandLine under RunArmed. RunCommandLine registers the commands, parses
 * the global -level and hidden -stdin flags, and then either turns the process into the
 * deep-decode worker or dispatches the remaining arguments to a command.
 */
#include "app/entry.h"

#include <iostream>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/i18n.h"
#include "app/paths.h"
#include "app/registry.h"
#include "cloud/api.h"
#include "cloud/crash.h"
#include "common/context.h"
#include "common/log.h"

namespace qz {

int RunCommandLine(const std::string& prog, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
  Registry reg(prog, out, err);
  // deepscan is registered before anything else and so leads the registry.
  reg.Register(NewScanCmd(true));

  FlagSet global(prog);
  std::string level;
  bool worker = false;
  global.StringVar(&level, "level", "warn", "set debug level");
  global.BoolVar(&worker, "stdin", false, "");

  reg.RegisterHelp();
  reg.Register(NewScanCmd(false));
  reg.Register(NewUpdateCmd());
  reg.Register(NewVersionCmd());

  // A parse error prints its message and the top-level usage; -h prints only the usage. Both exit
  // with status 2.
  if (Error e = global.Parse(args)) {
    if (!e.Is(FlagSet::ErrHelp())) err << e.Text() << "\n";
    err << reg.TopUsage() << std::flush;
    return kExitUsage;
  }
  SetLogLevel(ParseLogLevel(level));

  // With -stdin any remaining operands are ignored, and the worker's return ends the process with
  // status 0.
  if (worker) {
    RunDeepDecodeWorker(Context::Background());
    return kExitSuccess;
  }
  return reg.Dispatch(Context::Background(), global.Args());
}

int Main(int argc, char** argv) {
  InitBuildInfo();
  // A path failure ends the run with the usage status before any command is registered.
  if (Error e = InitPaths()) {
    LogError("Executable: " + e.Text());
    return kExitUsage;
  }
  SetCrashConfig(CrashConfig{ApiEndpoint(), "", FullVersion(), AppName()});
  if (int status = InitLocalisation(); status != 0) return status;

  std::string prog = argc > 0 && argv[0] ? argv[0] : "qz";
  // Only the base name of argv[0] is used in usage texts, e.g. "/usr/bin/qz" becomes "qz".
  if (auto slash = prog.find_last_of('/'); slash != std::string::npos) prog = prog.substr(slash + 1);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int status = kExitFailure;
  // A failure escaping the rest of the entry routine is reported before the process dies.
  RunArmed("main", [&] { status = RunCommandLine(prog, args, std::cout, std::cerr); });
  std::cout.flush();
  return status;
}

}  // namespace qz
