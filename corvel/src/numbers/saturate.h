#pragma once
// The one way to turn a 64-bit float into an integer. A plain cast of a value
// out of the target's range (or of NaN) is undefined behaviour, and numbers
// read from files can be anything.

#include <cmath>
#include <concepts>
#include <cstdint>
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

// The nearest 32-bit float; a value beyond the float range becomes an
// infinity of its sign instead of the undefined plain conversion.
constexpr float narrow_to_float(double value) {
  // Halfway between the largest float and 2^128: from here on rounding
  // gives an infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Sizes computed from input (a repeat count times a list length) stop at the
// largest value instead of wrapping, so a later limit check still sees them.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::uint64_t>::max();
  return sum;
}
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

}  // namespace corvel
