#pragma once
// Writing the program's own lines to standard output.

#include <string_view>

#include "errors/result.h"

namespace cli {

// Writes and flushes. A text that could not be written (a full disk, a
// closed pipe) is an error, so a command never ends as a success after it.
corvel::Result<void> print(std::string_view text);

}  // namespace cli
