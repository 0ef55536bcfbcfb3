#pragma once
// The command line: its subcommands and arguments, and the values a parse
// leaves behind for the chosen subcommand. The parser's library is a large
// header: only command_line.cc (and the parser's own tests) include it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/app_info.h"
#include "errors/result.h"

namespace CLI {
class App;
}  // namespace CLI

namespace cli {

enum class Subcommand { None, ShowEula, OpenSource, Impose, ValidateSteps, Help };

// Argument values, as the operating system gave them (bytes, not checked as
// Unicode), so file names reach the file system unchanged.
struct CommandLine {
  Subcommand subcommand = Subcommand::None;
  std::optional<std::string> steps;
  std::vector<std::string> docs;
  std::optional<std::string> manifest;
  std::vector<std::string> out_paths;
  bool cut_blocks = false;
  std::vector<std::string> help_topics;  // the subcommands `help` was asked about
};

struct AppDeleter {
  void operator()(CLI::App* app) const;
};
using AppPointer = std::unique_ptr<CLI::App, AppDeleter>;

// The parser for the program. It writes into `values`, which must outlive it;
// after a successful parse `values.subcommand` names the chosen subcommand.
AppPointer build_cli_app(const AppInfo& info, CommandLine& values);

// Parses the arguments and, after a successful parse, runs `then`. The
// parser's own answers, from the parse or from `then` (help_text's usage
// error), end the run: help and version on standard output with status 0,
// usage errors on standard error with `usage_status`. Otherwise 0, or the
// error `then` returned.
corvel::Result<int> parse_and_run(CLI::App& app, int argc, const char* const* argv,
                                  int usage_status,
                                  const std::function<corvel::Result<void>()>& then);

// Answers the `help` subcommand: the help text of the program, or of the
// subcommands asked about. Throws the parser's usage error for an unknown name.
std::string help_text(const CLI::App& app, const std::vector<std::string>& topics);

}  // namespace cli
