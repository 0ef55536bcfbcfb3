#pragma once
// Logging as the environment variable TAVELKIN_LOG_LEVEL asks, and the
// warnings the user must act on, which show without it.

#include <optional>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace cli {

// The environment variable that names the log level.
inline constexpr std::string_view kLogLevelVariable = "TAVELKIN_LOG_LEVEL";

// The level a level name asks for, compared without regard to the case of
// ASCII letters; nullopt for any other text.
std::optional<corvel::logging::Level> parse_log_level(std::string_view text);

// The warning for a TAVELKIN_LOG_LEVEL value that names no level: the value
// quoted in part and escaped, and the names that are.
std::string unknown_log_level_warning(std::string_view value);

// Installs the console logger on standard output at the level named by
// TAVELKIN_LOG_LEVEL; "off", an empty or unset value install none and say
// nothing; any other text installs none and is a user warning
// (unknown_log_level_warning). Returns the installed level (Off when none).
// The user warnings are printed on standard error whenever the log does not
// take warnings: a user who asked for the log sees them there, once.
corvel::logging::Level install_logger_from_environment();

}  // namespace cli
