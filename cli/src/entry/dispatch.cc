/*
 * Runs the chosen subcommand and returns its outcome unchanged, so failures are reported further
 * up and not here. Imposing and reading steps are left to the impose code, and text output to the
 * console code; only the banner and the steps check are written out in this place.
 */
#include "entry/dispatch.h"

#include <string_view>

#include "console/console_out.h"
#include "console/html_document.h"
#include "console/html_pages.h"
#include "impose/impose_command.h"
#include "impose/read_steps.h"

namespace cli {
namespace {

corvel::Result<void> validate_steps(const CommandLine& command) {
  corvel::Result<StepsReading> steps = read_steps(command);
  // The error is moved out and returned as it came, so nothing is printed on standard output for a
  // bad steps file.
  if (!steps) return std::move(steps).error();
  return print("Ok\n");
}

}  // namespace

std::string banner_text(const AppInfo& info) {
  return info.name + " " + info.version +
         "\n"
         "Using this software means you agree to the End User License Agreement.\n"
         "\n"
         "Getting started:\n"
         "\n"
         "  tavelkin show-eula                Displays the End User License Agreement\n"
         "  tavelkin -h                       Displays help\n";
}

corvel::Result<void> dispatch_subcommand(const AppInfo& info, const CLI::App& app,
                                         const CommandLine& command) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a subcommand is added.
  switch (command.subcommand) {
    case Subcommand::OpenSource:
      return show_html_document(open_source_page(info));
    case Subcommand::ShowEula:
      return show_html_document(eula_page(info));
    case Subcommand::Impose:
      return impose_command(info, command);
    case Subcommand::ValidateSteps:
      return validate_steps(command);
    case Subcommand::Help:
      return print(help_text(app, command.help_topics));
    case Subcommand::None:
      break;
  }
  return print(banner_text(info));
}

}  // namespace cli
