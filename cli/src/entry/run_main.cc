/*
 * Sets up the process, parses the arguments and runs the subcommand from the parser's callback,
 * then reduces the result to an exit status.
 */
#include "entry/run_main.h"

#include <cstdio>

#include "program/app_info.h"
#include "program/command_line.h"
#include "entry/dispatch.h"
#include "entry/last_guard.h"
#include "console/error_report.h"
#include "console/log_setup.h"
#include "system/memory_guard.h"
#include "system/signal_cleanup.h"

namespace cli {
namespace {

// Usage errors end with this status, help and version with 0.
constexpr int kUsageStatus = 2;

}  // namespace

corvel::Result<int> run_main(int argc, const char* const* argv) {
  // Setup is inside the guard as well, so an exception from building the parser also ends as an
  // error.
  return run_guarded([&]() -> corvel::Result<int> {
    install_signal_cleanup();
    install_logger_from_environment();
    const AppInfo info = build_app_info();
    // Declared before the parser that is built around it, so it is destroyed after it.
    CommandLine command;
    AppPointer app = build_cli_app(info, command);
    return parse_and_run(*app, argc, argv, kUsageStatus, [&] {
      return guard_memory<void>("running the command",
                                [&] { return dispatch_subcommand(info, *app, command); });
    });
  });
}

int finish(const corvel::Result<int>& result) {
  // A result that holds a status prints nothing here, even when that status is 2 for a usage
  // error.
  if (result) return *result;
  std::string report = format_error_report(result.error());
  // Flushed first so that earlier output appears ahead of the report when both streams go to the
  // same place.
  std::fflush(stdout);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace cli
