#pragma once
// Logging as the environment variable TAVELKIN_LOG_LEVEL asks.

#include <optional>
#include <string_view>

#include "logging/log.h"

namespace cli {

// The level a level name asks for, compared without regard to the case of
// ASCII letters; nullopt for any other text.
std::optional<corvel::logging::Level> parse_log_level(std::string_view text);

// Installs the console logger on standard output at the level named by
// TAVELKIN_LOG_LEVEL; "off", an unknown name, an empty or unset value install
// none and say nothing. Returns the installed level (Off when none).
corvel::logging::Level install_logger_from_environment();

}  // namespace cli
