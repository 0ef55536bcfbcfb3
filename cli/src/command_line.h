#pragma once
// The command line: its subcommands and arguments, and the values a parse
// leaves behind for the chosen subcommand.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_info.h"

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

// The parser for the program. It writes into `values`, which must outlive it;
// after a successful parse `values.subcommand` names the chosen subcommand.
std::unique_ptr<CLI::App> build_cli_app(const AppInfo& info, CommandLine& values);

// Answers the `help` subcommand: the help text of the program, or of the
// subcommands asked about. Throws the parser's usage error for an unknown name.
std::string help_text(const CLI::App& app, const std::vector<std::string>& topics);

}  // namespace cli
