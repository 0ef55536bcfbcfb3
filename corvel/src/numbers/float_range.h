#pragma once
// Telling the two range errors of a decimal float reader apart.

#include <string_view>

namespace corvel {

// Whether a decimal float literal that the reader found out of range of a
// 64-bit float is too small (true) rather than too large: the power of ten
// of its first significant digit, with the exponent, is at most 0. `literal`
// is digits with an optional point, an optional "-" before them and an
// optional exponent ("e" or "E", a sign, digits) after them.
bool is_float_underflow(std::string_view literal);

}  // namespace corvel
