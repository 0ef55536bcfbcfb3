#pragma once
// The numbers every PDF reader reads back as written. Readers keep integers
// in 32 bits (the PDF standard's own limit): a longer integer reads as
// another value, or makes a reader give up on the object, so a number of a
// greater magnitude is never written into a file.

#include <optional>

#include "cos/objects/object.h"

namespace corvel::cos {

inline constexpr double kMaxReadableNumber = 2147483647.0;

// Whether the number is finite and within ±kMaxReadableNumber.
bool is_readable_number(double value);

// The first number inside `object` (nested arrays and dictionaries, a
// stream's dictionary) that is not readable, if any. A stream's /Length is
// passed over: it is the writer's own count of bytes, not a value of the
// page.
std::optional<double> find_unreadable_number(const Object& object);

}  // namespace corvel::cos
