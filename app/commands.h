// Constructors of the registered commands and of the worker entry.
//
// Each command has one constructor here, defined in the command's own file
// (app/scan_cmd.cpp, app/version_cmd.cpp, app/update_cmd.cpp); the entry
// routine registers whatever these functions return. The worker entry is in
// app/worker_entry.cpp.
#pragma once

#include <memory>

#include "app/command.h"
#include "common/context.h"

namespace qz {

// "scan" when deep is false; "deepscan" (deep decoding on by default) when true.
std::unique_ptr<Command> NewScanCmd(bool deep);
// "version": application and rule versions (-rule names an external rule file).
std::unique_ptr<Command> NewVersionCmd();
// "update": self-update from the update server.
std::unique_ptr<Command> NewUpdateCmd();

// The deep-decode worker that a process started with -stdin becomes. It serves
// requests on standard input until that closes, and returns; the process then
// exits with status 0. It may end the process itself on fatal conditions.
void RunDeepDecodeWorker(const ContextPtr& ctx);

}  // namespace qz
