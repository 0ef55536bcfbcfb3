#pragma once
// The one way to turn a 64-bit float into an integer. A plain cast of a value
// out of the target's range (or of NaN) is undefined behaviour, and numbers
// read from files can be anything.

#include <cmath>
#include <concepts>
#include <limits>

namespace corvel {

// Cuts the fraction toward zero and clamps to the target's range; NaN gives 0.
template <std::integral Int>
constexpr Int saturating_cast(double value) {
  if (std::isnan(value)) return 0;
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  const double t = std::trunc(value);
  // The bounds as doubles are exact or rounded up to the next power of two,
  // so anything strictly inside them converts without overflow.
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= static_cast<double>(hi)) return hi;
  return static_cast<Int>(t);
}

}  // namespace corvel
