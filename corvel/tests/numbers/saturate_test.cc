/*
 * Checks that saturating_cast turns a double into an integer for any input: fractions are cut
 * toward zero, values out of range become the nearest limit and NaN becomes 0. A plain cast of
 * such values is undefined behaviour in C++.
 */
#include "numbers/saturate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvel {
namespace {

TEST(SaturatingCast, ClampsTruncatesAndZeroesNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_cast<std::uint64_t>(2.9), 2u);
  // This is 2^64 - 2048, the largest double below 2^64; it fits and must come through unclamped.
  EXPECT_EQ(saturating_cast<std::uint64_t>(18446744073709549568.0), 18446744073709549568u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(5e9), 4294967295u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(nan), 0u);
  EXPECT_EQ(saturating_cast<std::int64_t>(-inf), std::numeric_limits<std::int64_t>::min());
  // The limit is about 9.22e18, so 9.3e18 lies just above it.
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.5), -2);
  EXPECT_EQ(saturating_cast<std::uint16_t>(70000.0), 65535u);
}

}  // namespace
}  // namespace corvel
