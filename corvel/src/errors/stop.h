#pragma once
// The end of the program on a broken invariant: a state the code itself must
// never reach, whatever the input. Bad input is an error, never a stop.

#include <string_view>

namespace corvel {

// Writes `message` and a line break to standard error, then aborts.
[[noreturn]] void stop(std::string_view message);

}  // namespace corvel
