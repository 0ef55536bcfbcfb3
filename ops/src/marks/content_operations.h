#pragma once
// Operations of the marks' generated content: one operation (its operands
// in the content number form, then the operator text), a form placed at a
// point, a form's box, and a parameter value as the refusals about them
// show it.

#include <initializer_list>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "errors/result.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

// Appends the operands separated by blanks, then `op` (" re\n", " m\n").
// An operand that is not a finite single-precision number is an
// invalid-input error, and `op` is not written.
[[nodiscard]] corvel::Result<void> append_operation(std::string& out,
                                                    std::initializer_list<double> operands,
                                                    std::string_view op);

// "q 1 0 0 1 x y cm /Name Do Q\n": the form drawn with its origin at
// (x, y), the graphics state restored after it.
[[nodiscard]] corvel::Result<void> place_form(std::string& out, float x, float y,
                                              const corvel::cos::Name& name);

// A form's box from (x0, y0) to (x1, y1), each coordinate as the content
// writes it ("3.65", not 3.6500000953674316) and refused as the content
// would refuse it; and the square of half-size |h| around the origin.
[[nodiscard]] corvel::Result<corvel::pdf::Rectangle> form_box(float x0, float y0, float x1,
                                                              float y1);
[[nodiscard]] corvel::Result<corvel::pdf::Rectangle> centred_square(float h);

// "0.001", "602", "1e+39", "nan": six significant digits.
std::string shown_value(double value);

}  // namespace ops
