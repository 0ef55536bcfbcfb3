#include "console/log_setup.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <utility>

#include "console/console_logger.h"
#include "console/user_warnings.h"

namespace cli {
namespace {

using corvel::logging::Level;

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

Level install_logger_from_environment() {
  install_user_warning_printer();
  std::optional<Level> level = parse_log_level(process_env(kLogLevelVariable).value_or(""));
  if (!level || *level == Level::Off) return Level::Off;
  // Installed once for the life of the process; worker threads may log until
  // the very end, so it is never destroyed.
  static ConsoleLogger* logger =
      new ConsoleLogger(stdout, colour_allowed(process_env, isatty(STDOUT_FILENO) == 1));
  corvel::logging::install(logger, *level);
  return *level;
}

}  // namespace cli
