#pragma once
// Refusing bad input: a warning that says what was found where, and an
// invalid-input error with the same text, so that the caller can tell it too.

#include <string>
#include <string_view>

#include "errors/error.h"

namespace corvel {

// Warns `text` under the log target `target` and returns it as an error.
Error refuse(std::string_view target, std::string text);

}  // namespace corvel
