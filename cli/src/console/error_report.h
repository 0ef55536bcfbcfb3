#pragma once
// How a failed command tells the user why: the outermost text after
// "Error: ", then the inner causes under "Caused by:".

#include <string>

#include "errors/error.h"

namespace cli {

// The whole text for standard error, ending with one line break.
std::string format_error_report(const corvel::Error& error);

}  // namespace cli
