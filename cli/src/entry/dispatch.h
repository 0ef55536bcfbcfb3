#pragma once
// Runs the subcommand the command line chose.

#include <string>

#include "program/app_info.h"
#include "program/command_line.h"
#include "errors/result.h"

namespace cli {

// What the program prints when it is run without a subcommand.
std::string banner_text(const AppInfo& info);

corvel::Result<void> dispatch_subcommand(const AppInfo& info, const CLI::App& app,
                                         const CommandLine& command);

}  // namespace cli
