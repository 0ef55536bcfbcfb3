/*
 * Maps the parsed subcommand to its action and passes that action's result back as the command's
 * own. Text answers go through one print helper that checks the write, while the license pages are
 * handed to the HTML viewer call. Without a subcommand the banner is printed.
 */
#include "dispatch.h"

#include <errno.h>

#include <cstdio>
#include <string_view>

#include "html_document.h"
#include "html_pages.h"
#include "read_steps.h"

namespace cli {
namespace {

// Writes to standard output. A text that could not be written (a full disk,
// a closed pipe) fails the command rather than let it end as a success.
corvel::Result<void> print(std::string_view text) {
  // Cleared first so that an older, unrelated error is not reported as the cause of this write.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The text may only have reached the buffer so far, so a full disk can show up first at the
  // flush. The flush stands on the left of the test and therefore runs even after a short write.
  if (std::fflush(stdout) != 0 || !written) {
    std::clearerr(stdout);
    // EIO stands in when the failure left no error number.
    return corvel::Error::from_errno(errno != 0 ? errno : EIO)
        .context("Writing to standard output");
  }
  return corvel::ok();
}

// Reading the steps is the whole check: the result is dropped, and "Ok" is printed only if reading
// succeeded.
corvel::Result<void> validate_steps(const CommandLine& command) {
  corvel::Result<StepsReading> steps = read_steps(command);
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
      return print(help_text(app, command.help_topics));
    case Subcommand::None:
      break;
  }
  return print(banner_text(info));
}

}  // namespace cli
