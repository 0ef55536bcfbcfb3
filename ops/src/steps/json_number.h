#pragma once
// Decimal forms of 64-bit floats: the shortest digits that read back to the
// same value, laid out as the steps file and the readers' messages write them.

#include <string>

namespace ops {

// The shortest digit string d (no leading or trailing zeros; "0" for zero) and
// the power p with |value| = 0.d x 10^p. Only for finite values.
struct ShortestDecimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};
ShortestDecimal shortest_decimal(double value);
// The same for a 32-bit float: the shortest digits that read back to it.
ShortestDecimal shortest_decimal(float value);

// Positional notation, never an exponent, ".0" after a whole number:
// 2.0, -0.0, 0.0000001, 100000000000000000000.0. Used to name a number met in
// the text.
std::string format_plain_float(double value);

// The form in which written-back steps carry a float: 612.0, 12.5, 0.00001,
// 1e16, 1e-6, 1.2345678901234568e17, -0.0. Only for finite values.
std::string format_steps_float(double value);

// The form in which the manifest carries a 32-bit float: 612.0, 841.8898,
// 0.000001, 1000000000000.0, 1e13, 2.5e-7, -0.0. Only for finite values.
std::string format_manifest_float(float value);

}  // namespace ops
