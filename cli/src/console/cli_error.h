#pragma once
// The front end's own failures. Each travels as the innermost element of an
// error chain and shows a fixed text.

#include <cstdint>
#include <string>

#include "errors/error.h"

namespace cli {

enum class CliError : std::uint8_t {
  ReadParams,   // the steps argument has no value
  ReadDoc,      // the doc argument has no value
  JsonIsNewer,  // the steps file comes from a newer version of the program
};

std::string cli_error_text(CliError error);

// The error whose root cause is `error`'s text.
corvel::Error make_error(CliError error);

}  // namespace cli
