#include "imposition/mark_clearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ops {
namespace {

using corvel::pdf::Rectangle;
using Parts = std::vector<std::pair<float, float>>;

// What the blocks leave of a line, asked of every block in turn: the
// answer the buckets must give.
Parts parts_by_hand(const std::vector<Rectangle>& blocks, bool along_x, float level, float from,
                    float to) {
  constexpr double kOnEdge = 1e-3;
  const double lo = std::min(from, to);
  const double hi = std::max(from, to);
  std::vector<std::pair<double, double>> covered;
  for (const Rectangle& b : blocks) {
    const double a0 = along_x ? b.y0 : b.x0;
    const double a1 = along_x ? b.y1 : b.x1;
    const double s0 = along_x ? b.x0 : b.y0;
    const double s1 = along_x ? b.x1 : b.y1;
    if (a0 + kOnEdge < level && level < a1 - kOnEdge && s0 + kOnEdge < hi && lo < s1 - kOnEdge) {
      covered.emplace_back(s0, s1);
    }
  }
  if (covered.empty()) return {{from, to}};
  std::sort(covered.begin(), covered.end());
  Parts parts;
  double start = lo;
  for (const auto& [a, b] : covered) {
    if (a > start && std::min(a, hi) - start > kOnEdge) {
      parts.emplace_back(static_cast<float>(start), static_cast<float>(std::min(a, hi)));
    }
    start = std::max(start, b);
  }
  if (hi - start > kOnEdge) parts.emplace_back(static_cast<float>(start), static_cast<float>(hi));
  if (from > to) {
    std::reverse(parts.begin(), parts.end());
    for (auto& [a, b] : parts) std::swap(a, b);
  }
  return parts;
}

// A face of 60 x 40 cards, 50 x 30 points each with a 10-point gutter, one
// wide block over a corner of them, and one block far off: marks along
// every gutter line, across the cards and over the wide block, each way,
// come out as asking every block would make them.
TEST(MarkClearance, BucketsFindWhatEveryBlockWould) {
  std::vector<Rectangle> blocks;
  for (int row = 0; row < 40; ++row) {
    for (int col = 0; col < 60; ++col) {
      blocks.push_back({col * 60.0, row * 40.0, col * 60.0 + 50, row * 40.0 + 30});
    }
  }
  blocks.push_back({100, 100, 1000, 700});
  blocks.push_back({5000, 5000, 5010, 5010});
  const MarkClearance clearance(blocks);
  std::uint64_t checked = 0;
  for (int i = -2; i < 70; ++i) {
    const float at = static_cast<float>(i) * 25.0f + 5;
    for (const auto& [from, to] : {std::pair{-30.0f, 3700.0f}, {400.0f, 130.0f}, {55.0f, 58.0f}}) {
      for (bool along_x : {true, false}) {
        SCOPED_TRACE(::testing::Message() << along_x << " " << at << " " << from << " " << to);
        EXPECT_EQ(clearance.clear_parts(along_x, at, from, to),
                  parts_by_hand(blocks, along_x, at, from, to));
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 400U);
  struct Case {
    Rectangle area;
    bool meets;
  };
  const Case areas[] = {{{52, 32, 58, 38}, false},  // in a gutter crossing
                        {{45, 25, 55, 35}, true},   // over a card's corner
                        {{50, 30, 60, 40}, false},  // from the corner on
                        {{900, 5, 910, 15}, true},  // inside a card
                        {{-20, -20, -5, -5}, false},     {{4000, 4000, 4990, 4990}, false},
                        {{5005, 5005, 5006, 5006}, true}};
  for (const Case& c : areas) {
    EXPECT_EQ(clearance.meets_block(c.area), c.meets)
        << c.area.x0 << " " << c.area.y0 << " " << c.area.x1 << " " << c.area.y1;
  }
  EXPECT_EQ(MarkClearance{}.clear_parts(true, 1, 2, 3), (Parts{{2, 3}}));
  EXPECT_FALSE(MarkClearance{}.meets_block({0, 0, 1e9, 1e9}));
}

}  // namespace
}  // namespace ops
