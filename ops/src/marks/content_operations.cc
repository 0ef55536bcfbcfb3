/*
 * Writes pieces of PDF content as text and prepares numbers for it. The form placement builds on
 * the single-operation writer and the square box on the general one, so coordinates pass through
 * the content number formatter, and its refusal goes up to the caller. Values quoted in messages
 * take a separate path through a plain stream.
 */
#include "marks/content_operations.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>
#include <sstream>

#include "pdf/geometry/content_number.h"

namespace ops {

corvel::Result<void> append_operation(std::string& out, std::initializer_list<double> operands,
                                      std::string_view op) {
  auto written = corvel::pdf::append_content_numbers(
      std::span<const double>(operands.begin(), operands.size()), out);
  if (!written) return written;
  out += op;
  return corvel::ok();
}

corvel::Result<void> place_form(std::string& out, float x, float y,
                                const corvel::cos::Name& name) {
  out += "q ";
  if (auto wr = append_operation(out, {1, 0, 0, 1, x, y}, " cm "); !wr) return wr;
  name.render_append(out);
  out += " Do Q\n";
  return corvel::ok();
}

corvel::Result<corvel::pdf::Rectangle> form_box(float x0, float y0, float x1, float y1) {
  std::array<double, 4> sides{x0, y0, x1, y1};
  for (double& side : sides) {
    auto text = corvel::pdf::format_content_number(side);
    if (!text) return std::move(text).error();
    side = std::strtod(text->c_str(), nullptr);
  }
  return corvel::pdf::Rectangle::from_corners(sides[0], sides[1], sides[2], sides[3]);
}

corvel::Result<corvel::pdf::Rectangle> centred_square(float h) {
  // A negative h would swap the corners; -3 and 3 both give the box from -3 to 3.
  const float side = std::fabs(h);
  return form_box(-side, -side, side, side);
}

std::string shown_value(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace ops
