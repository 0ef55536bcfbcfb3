#include "marks/mark_content.h"

#include <span>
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

std::string shown_value(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace ops
