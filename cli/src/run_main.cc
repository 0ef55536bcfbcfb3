#include "run_main.h"

#include <cstdio>
#include <iostream>

#include "app_info.h"
#include "command_line.h"
#include "dispatch.h"
#include "error_report.h"
#include "log_setup.h"
#include "memory_guard.h"
#include "signal_cleanup.h"

namespace cli {
namespace {

// Usage errors end with this status, help and version with 0.
constexpr int kUsageStatus = 2;

}  // namespace

corvel::Result<int> run_main(int argc, const char* const* argv) {
  install_signal_cleanup();
  install_logger_from_environment();
  const AppInfo info = build_app_info();
  CommandLine command;
  std::unique_ptr<CLI::App> app = build_cli_app(info, command);
  try {
    app->parse(argc, argv);
    corvel::Result<void> done = guard_memory<void>(
        "running the command", [&] { return dispatch_subcommand(info, *app, command); });
    if (!done) return std::move(done).error();
    return 0;
  } catch (const CLI::ParseError& e) {
    // The parser's own answers: help and version on standard output, usage
    // errors on standard error.
    std::cout.flush();
    int status = app->exit(e, std::cout, std::cerr);
    std::cout.flush();
    return status == 0 ? 0 : kUsageStatus;
  }
}

int finish(const corvel::Result<int>& result) {
  if (result) return *result;
  std::string report = format_error_report(result.error());
  std::fflush(stdout);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace cli
