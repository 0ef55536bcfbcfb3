#pragma once
// The number form of generated page content: every number written into a
// content stream is narrowed to single precision and written as the
// shortest decimal digits that read back to that value, without an
// exponent ("612", "0.5", "0.33333334", "0.0000001", "2147483500", "-0").

#include <span>
#include <string>

#include "errors/result.h"

namespace corvel::pdf {

// Appends the numbers separated by one blank. Nothing is appended and the
// result is an invalid-input error when any of them is not a number, is
// infinite, or narrows to a float beyond ±2147483647, the largest
// magnitude every reader reads back (cos/objects/readable_number.h).
[[nodiscard]] Result<void> append_content_numbers(std::span<const double> values, std::string& out);

// One number in that form, checked the same way.
[[nodiscard]] Result<std::string> format_content_number(double value);

// The digits of that form for one finite float, unchecked: the shortest
// that read back to it, without an exponent.
void append_float_digits(float value, std::string& out);

}  // namespace corvel::pdf
