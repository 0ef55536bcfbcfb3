/*
 * Decides underflow from the literal's text alone, by where its first nonzero digit stands
 * relative to the point, plus the exponent.
 */
#include "numbers/float_range.h"

#include <algorithm>

namespace corvel {

bool is_float_underflow(std::string_view literal) {
  std::string_view text = literal;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      digits.remove_prefix(1);
    }
    // Any exponent past a million decides the range alone.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // A mantissa of zeros counts as too small, whatever its exponent.
  if (first == std::string_view::npos) return true;
  // "123.4" gives 3 and "0.005" gives -2. So "1e-400" sums to 1 - 400 = -399, an underflow, and
  // "1e400" to 401, an overflow.
  const long long magnitude = first < point ? static_cast<long long>(point - first)
                                            : -static_cast<long long>(first - point - 1);
  return magnitude + exponent <= 0;
}

}  // namespace corvel
