#include "pdf/geometry/content_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "cos/objects/number.h"

namespace corvel::pdf {

namespace {

// Shortest fixed-notation digits of a float: at most 39 integer digits
// (FLT_MAX) or 45 fractional ones (the smallest subnormal), plus sign.
constexpr std::size_t kMaxFloatChars = 64;

Result<float> narrow(double value) {
  if (!std::isfinite(value)) return Error::io(ErrorKind::InvalidInput);
  const auto narrowed = static_cast<float>(value);
  if (std::isinf(narrowed)) {
    return Error::io(ErrorKind::InvalidInput, "the number " + cos::format_number(value) +
                                                  " is too large for page content");
  }
  return narrowed;
}

void append_float(float value, std::string& out) {
  char buf[kMaxFloatChars];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    // Cannot happen for a finite float in this buffer; keep the output valid.
    out += '0';
    return;
  }
  out.append(buf, end);
}

}  // namespace

Result<void> append_content_numbers(std::span<const double> values, std::string& out) {
  // Every number is checked before the first is written.
  std::vector<float> narrowed;
  narrowed.reserve(values.size());
  for (double value : values) {
    auto n = narrow(value);
    if (!n) return std::move(n).error();
    narrowed.push_back(*n);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ' ';
    append_float(narrowed[i], out);
  }
  return ok();
}

Result<std::string> format_content_number(double value) {
  std::string out;
  auto appended = append_content_numbers(std::span<const double>(&value, 1), out);
  if (!appended) return std::move(appended).error();
  return out;
}

}  // namespace corvel::pdf
