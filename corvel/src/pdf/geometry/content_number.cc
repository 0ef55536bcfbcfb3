#include "pdf/geometry/content_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "cos/objects/number.h"
#include "cos/objects/readable_number.h"

namespace corvel::pdf {

namespace {

// The scientific form of a float: sign, nine digits, point, exponent.
constexpr std::size_t kMaxFloatChars = 64;

Result<float> narrow(double value) {
  if (!std::isfinite(value)) return Error::io(ErrorKind::InvalidInput);
  const auto narrowed = static_cast<float>(value);
  if (std::isinf(narrowed)) {
    return Error::io(ErrorKind::InvalidInput,
                     "the number " + cos::format_number(value) + " is too large for page content");
  }
  if (!cos::is_readable_number(narrowed)) {
    // Near the limit the float is not the number given: say what it became.
    std::string shown = cos::format_number(value);
    const std::string written = cos::format_number(static_cast<double>(narrowed));
    if (written != shown) shown += " (" + written + " as a 32-bit float)";
    return Error::io(ErrorKind::InvalidInput,
                     "the number " + shown +
                         " is beyond the ±2147483647 that PDF readers read back in page content");
  }
  return narrowed;
}

}  // namespace

// The shortest digits that read back to the float come from the
// scientific form ("3e+10", "3.3333334e-01"); they are then written out
// positionally, so 3e9 would be "3000000000", not the exact "2999999744".
void append_float_digits(float value, std::string& out) {
  char buf[kMaxFloatChars];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) {
    // Cannot happen for a finite float in this buffer; keep the output valid.
    out += '0';
    return;
  }
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e_at = text.find('e');
  std::string_view mantissa = text.substr(0, e_at);
  int exponent = 0;
  std::from_chars(text.data() + e_at + 1 + (text[e_at + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole, std::string::npos);
    }
    return;
  }
  out += "0.";
  out.append(static_cast<std::size_t>(-exponent - 1), '0');
  out += digits;
}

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
    append_float_digits(narrowed[i], out);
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
