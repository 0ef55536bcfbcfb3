#include "steps/json_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ops {
namespace {

std::string zeros(int count) {
  return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, '0');
}

template <class Float>
ShortestDecimal shortest_of(Float value) {
  ShortestDecimal out;
  out.negative = std::signbit(value);
  if (value == 0) {
    out.digits = "0";
    return out;
  }
  // Scientific notation of the shortest round-trip form: "d.ddde+XX".
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                 std::chars_format::scientific);
  const std::string text(buf.data(), res.ptr);
  const std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') out.digits += text[i];
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.point = std::atoi(text.c_str() + e + 1) + 1;
  return out;
}

// Positional while the point lies within [min_point, max_point] places of the
// first digit (".0" after a whole number), else one digit, "." and the rest,
// "e" and the exponent.
std::string layout_float(const ShortestDecimal& d, int min_point, int max_point) {
  std::string out = d.negative ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.digits == "0") return out + "0.0";
  const auto at = [](int point) { return static_cast<std::size_t>(point); };
  if (d.point >= count && d.point <= max_point) {
    return out + d.digits + zeros(d.point - count) + ".0";
  }
  if (d.point >= 1 && d.point <= max_point) {
    return out + d.digits.substr(0, at(d.point)) + "." + d.digits.substr(at(d.point));
  }
  if (d.point >= min_point && d.point <= 0) return out + "0." + zeros(-d.point) + d.digits;
  out += d.digits[0];
  if (count > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.point - 1);
}

}  // namespace

ShortestDecimal shortest_decimal(double value) { return shortest_of(value); }

ShortestDecimal shortest_decimal(float value) { return shortest_of(value); }

std::string format_plain_float(double value) {
  const ShortestDecimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.digits == "0") return out + "0.0";
  if (d.point <= 0) return out + "0." + zeros(-d.point) + d.digits;
  if (d.point >= count) return out + d.digits + zeros(d.point - count) + ".0";
  const auto point = static_cast<std::size_t>(d.point);
  return out + d.digits.substr(0, point) + "." + d.digits.substr(point);
}

std::string format_steps_float(double value) {
  // Beyond 16 places before the point, or more than 4 zeros after it, the
  // positional form grows long, so an exponent takes over.
  return layout_float(shortest_decimal(value), -4, 16);
}

std::string format_manifest_float(float value) {
  // Positional up to 13 places before the point and 5 zeros after it.
  return layout_float(shortest_decimal(value), -5, 13);
}

}  // namespace ops
