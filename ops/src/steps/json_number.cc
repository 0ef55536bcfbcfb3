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

// The digits with a point after the first `point` of them; callers keep
// 0 < point < digits.size().
std::string with_point(const std::string& digits, int point) {
  const auto at = static_cast<std::size_t>(point);
  return digits.substr(0, at) + "." + digits.substr(at);
}

}  // namespace

ShortestDecimal shortest_decimal(double value) {
  ShortestDecimal out;
  out.negative = std::signbit(value);
  if (value == 0.0) {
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

std::string format_plain_float(double value) {
  const ShortestDecimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.digits == "0") return out + "0.0";
  if (d.point <= 0) return out + "0." + zeros(-d.point) + d.digits;
  if (d.point >= count) return out + d.digits + zeros(d.point - count) + ".0";
  return out + with_point(d.digits, d.point);
}

std::string format_steps_float(double value) {
  const ShortestDecimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  // Beyond 16 places before the point, or more than 4 zeros after it, the
  // positional form grows long, so an exponent takes over.
  constexpr int kMaxPlainPoint = 16;
  constexpr int kMinPlainPoint = -4;
  if (d.digits == "0") return out + "0.0";
  if (d.point >= count && d.point <= kMaxPlainPoint) {
    return out + d.digits + zeros(d.point - count) + ".0";
  }
  if (d.point >= 1 && d.point <= kMaxPlainPoint) {
    return out + with_point(d.digits, d.point);
  }
  if (d.point >= kMinPlainPoint && d.point <= 0) return out + "0." + zeros(-d.point) + d.digits;
  out += d.digits[0];
  if (count > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.point - 1);
}

}  // namespace ops
