#include "dispatch.h"

#include <cstdio>
#include <string_view>

#include "html_document.h"
#include "html_pages.h"
#include "read_steps.h"

namespace cli {
namespace {

void print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

corvel::Result<void> validate_steps(const CommandLine& command) {
  corvel::Result<StepsReading> steps = read_steps(command);
  if (!steps) return std::move(steps).error();
  print("Ok\n");
  return corvel::ok();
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
  switch (command.subcommand) {
    case Subcommand::OpenSource:
      return show_html_document(open_source_page(info));
    case Subcommand::ShowEula:
      return show_html_document(eula_page(info));
    case Subcommand::Impose:
      return corvel::Error::msg(
          "The impose command is not built yet in this version; validate-steps checks a steps "
          "file.");
    case Subcommand::ValidateSteps:
      return validate_steps(command);
    case Subcommand::Help:
      print(help_text(app, command.help_topics));
      return corvel::ok();
    case Subcommand::None:
      break;
  }
  print(banner_text(info));
  return corvel::ok();
}

}  // namespace cli
