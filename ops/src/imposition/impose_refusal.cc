/*
 * Builds the errors, number text and box check behind the imposing refusals; bad input comes back
 * as an error value, a broken invariant ends the process.
 */
#include "imposition/impose_refusal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cos/objects/number.h"
#include "steps/step_error.h"

namespace ops {

corvel::Error invalid_input(std::string text) {
  return step_refusal(std::move(text));
}

corvel::Error no_pages_to_impose() {
  return invalid_input("The document has no pages to impose");
}

std::string display_number(double value) {
  std::string out;
  corvel::cos::format_number_display(value, out);
  return out;
}

bool has_area(const Rectangle& box) {
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  // Corners in swapped order fail too: x0 = 10 and x1 = 4 give w = -6.
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

void impose_invariant_failed(const std::string& what) {
  // Printed first, because abort does not return or run destructors.
  std::fprintf(stderr, "internal error: %s\n", what.c_str());
  std::abort();
}

}  // namespace ops
