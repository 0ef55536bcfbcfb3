#include "console/log_setup.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "console/console_logger.h"
#include "console/user_warnings.h"
#include "text/escaped_text.h"
#include "text/quoted_text.h"
#include "text/utf8.h"

namespace cli {
namespace {

using corvel::logging::Level;

constexpr std::string_view kLog = "tavelkin::log";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<Level> parse_log_level(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, Level>, 6> kNames{{
      {"off", Level::Off},
      {"error", Level::Error},
      {"warn", Level::Warn},
      {"info", Level::Info},
      {"debug", Level::Debug},
      {"trace", Level::Trace},
  }};
  for (const auto& [name, level] : kNames) {
    if (equals_ignoring_ascii_case(text, name)) return level;
  }
  return std::nullopt;
}

std::string unknown_log_level_warning(std::string_view value) {
  const std::string shown = corvel::utf8_display(value);
  return "TAVELKIN_LOG_LEVEL " + corvel::quote_for_message(corvel::quoted_part(shown)) +
         corvel::length_note(shown) +
         " is not a log level, so no log is kept: use off, error, warn, info, debug or trace, in "
         "any letter case";
}

Level install_logger_from_environment() {
  install_user_warning_printer();
  const std::string value = process_env(kLogLevelVariable).value_or("");
  std::optional<Level> level = parse_log_level(value);
  // Whoever set a level asked for a log: a mistyped one is said, not
  // dropped without a word. No logger takes it, so it goes to standard error.
  if (!level && !value.empty()) {
    corvel::logging::user_warn(kLog, unknown_log_level_warning(value));
  }
  if (!level || *level == Level::Off) return Level::Off;
  // Installed once for the life of the process; worker threads may log until
  // the very end, so it is never destroyed.
  static ConsoleLogger* logger =
      new ConsoleLogger(stdout, colour_allowed(process_env, isatty(STDOUT_FILENO) == 1));
  corvel::logging::install(logger, *level);
  return *level;
}

}  // namespace cli
