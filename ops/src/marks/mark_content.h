#pragma once
// What the mark writers share: one operation of generated content (its
// operands in the content number form, then the operator text), and a
// parameter value as the refusal messages show it.

#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/result.h"

namespace ops {

// Appends the operands separated by blanks, then `op` (" re\n", " m\n").
// An operand that is not a finite single-precision number is an
// invalid-input error, and `op` is not written.
[[nodiscard]] corvel::Result<void> append_operation(std::string& out,
                                                    std::initializer_list<double> operands,
                                                    std::string_view op);

// "0.001", "602", "1e+39", "nan": six significant digits.
std::string shown_value(double value);

}  // namespace ops
