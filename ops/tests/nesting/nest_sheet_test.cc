// The nesting core on hand-computed sheets: one pixel per point, no
// margins, so columns and heights are the sheet's points.
#include "nesting/nest_sheet.h"

#include <gtest/gtest.h>

#include "support/sticker_masks.h"

namespace ops {
namespace {

using test::shapes_of;
using test::variant_of;

NestValues sheet(double width, double height, NestRepeat repeat = NestRepeat::FillSheet) {
  NestValues v;
  v.paper_width = width;
  v.paper_height = height;
  v.pixels_per_point = 1.0;
  v.repeat = repeat;
  return v;
}

struct Spot {
  std::uint32_t x;
  std::int32_t y;
  std::int64_t score;
  std::uint64_t variant;
  friend bool operator==(const Spot&, const Spot&) = default;
};

std::vector<Spot> spots(const NestRecord& r) {
  std::vector<Spot> out;
  for (const Placement& p : r.placements) out.push_back({p.x, p.y, p.score, p.variant});
  return out;
}

std::ostream& operator<<(std::ostream& os, const Spot& s) {
  return os << "{x " << s.x << " y " << s.y << " score " << s.score << " variant " << s.variant
            << "}";
}

// A tall 1 x 3 bar (page 0) and a step, two high on the left and one on
// the right (page 1), one copy each, on a 3 x 4 sheet: the five strategies
// choose differently.
TEST(NestSheet, FiveStrategiesOnOneSheet) {
  const StickerShapes shapes = shapes_of({{"#", "#", "#"}, {"#.", "##"}});
  const std::uint64_t bar = variant_of(shapes, 0, 0);
  const std::uint64_t step = variant_of(shapes, 1, 0);
  struct Case {
    std::uint8_t strategy;
    std::vector<Spot> expected;
  };
  const Case cases[] = {
      // Highest base first: the step at y 2 (gap 1 under its low column).
      {0, {{0, 2, 1, step}, {2, 1, 0, bar}}},
      // Bounding boxes: the step is a 2 x 2 block, without a gap.
      {1, {{0, 2, 0, step}, {2, 1, 0, bar}}},
      // Smallest gap first: the bar at the left.
      {2, {{0, 1, 0, bar}, {1, 2, 1, step}}},
      // As 0, but the rightmost of equal positions.
      {3, {{1, 2, 1, step}, {0, 1, 0, bar}}},
      // As 2, but the rightmost of equal positions.
      {4, {{2, 1, 0, bar}, {0, 2, 1, step}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.strategy});
    const NestCandidate candidate{
        {bar, step}, sheet(3, 4, NestRepeat::CopyCount), false, c.strategy};
    const NestRecord r = nest_sheet(shapes, candidate, {1, 1});
    EXPECT_EQ(spots(r), c.expected);
    EXPECT_EQ(r.placed_area, 6U);
    EXPECT_EQ(r.copies_left, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(r.lowest_placement, 1);
  }
}

// A block of `width` columns, `height` pixels high, inked throughout.
StickerOutline block(std::size_t width, std::int16_t height) {
  StickerOutline o;
  o.tops.assign(width, height);
  o.bottoms.assign(width, 0);
  o.area = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  o.height = static_cast<std::uint16_t>(height);
  return o;
}

TEST(NestSheet, GapScoresBeyond32BitsAreComparedInFull) {
  // A roll 199 pixels wide. Blocks of 100 x 32767 (page 0) can only lie
  // without a gap where they lay before, so they stack in one half and
  // the other 99 columns stay at the ceiling. A block of 199 x 32767
  // (page 1) across the roll, or a block across the edge of the stack,
  // would leave a gap of up to 99 columns times the depth of the stack:
  // after 663 blocks that is 2,150,727,579, beyond 2^31, negative in 32
  // bits. Compared in full such a gap stays the worst position until the
  // last block is placed.
  StickerShapes shapes;
  shapes.outlines = {block(100, 32767), block(199, 32767)};
  shapes.variants = {ShapeVariant{0, 0, 0, 0, 0, 0}, ShapeVariant{1, 1, 0, 0, 0, 0}};
  shapes.page_count = 2;
  NestValues roll;
  roll.media_format = MediaFormat::Roll;
  roll.repeat = NestRepeat::CopyCount;
  roll.roll_width = 199;
  roll.pixels_per_point = 1.0;
  for (std::uint8_t strategy : {std::uint8_t{2}, std::uint8_t{4}}) {
    SCOPED_TRACE(int{strategy});
    const NestRecord r = nest_sheet(shapes, NestCandidate{{0, 1}, roll, false, strategy}, {700, 1});
    ASSERT_EQ(r.placements.size(), 701u);
    std::size_t wide_at = 0;
    while (wide_at < r.placements.size() && r.placements[wide_at].variant != 1) ++wide_at;
    EXPECT_EQ(wide_at, 700u) << "the wide block came after " << wide_at << " blocks";
    // Every block lies on the stack: a position over the gap scores as
    // badly as the wide block there.
    std::size_t off_stack = 0;
    for (std::size_t i = 0; i < wide_at; ++i) off_stack += r.placements[i].x != r.placements[0].x;
    EXPECT_EQ(off_stack, 0u);
    EXPECT_EQ(r.placements.back().score, std::int64_t{99} * 700 * 32767);
  }
}

TEST(NestSheet, EqualSquaresFillTheTopRowFirst) {
  const StickerShapes shapes = shapes_of({{"##", "##"}});
  const std::uint64_t sq = variant_of(shapes, 0, 0);
  // Strategy 0 fills left to right, strategy 3 right to left; a fifth
  // column one pixel wide stays empty.
  const std::vector<Spot> left{{0, 2, 0, sq}, {2, 2, 0, sq}, {0, 0, 0, sq}, {2, 0, 0, sq}};
  const std::vector<Spot> right{{3, 2, 0, sq}, {1, 2, 0, sq}, {3, 0, 0, sq}, {1, 0, 0, sq}};
  EXPECT_EQ(spots(nest_sheet(shapes, {{sq}, sheet(5, 4), false, 0}, {kFillSheetCopies})), left);
  EXPECT_EQ(spots(nest_sheet(shapes, {{sq}, sheet(5, 4), false, 3}, {kFillSheetCopies})), right);
}

TEST(NestSheet, PaddingKeepsAGapBothWays) {
  const StickerShapes dot = shapes_of({{"#"}});
  const std::uint64_t v = variant_of(dot, 0, 0);
  struct Case {
    double width, height, padding;
    std::vector<Spot> expected;
  };
  const Case cases[] = {
      {5, 1, 0, {{0, 0, 0, v}, {1, 0, 0, v}, {2, 0, 0, v}, {3, 0, 0, v}, {4, 0, 0, v}}},
      {5, 2, 1, {{0, 1, 0, v}, {2, 1, 0, v}, {4, 1, 0, v}}},
      // 0.2 points round up to a whole pixel.
      {5, 2, 0.2, {{0, 1, 0, v}, {2, 1, 0, v}, {4, 1, 0, v}}},
      {1, 3, 1, {{0, 2, 0, v}, {0, 0, 0, v}}},
      {1, 5, 2, {{0, 4, 0, v}, {0, 1, 0, v}}},
      // A negative padding counts as none.
      {3, 1, -4, {{0, 0, 0, v}, {1, 0, 0, v}, {2, 0, 0, v}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.padding);
    NestValues values = sheet(c.width, c.height);
    values.padding = c.padding;
    EXPECT_EQ(spots(nest_sheet(dot, {{v}, values, false, 0}, {kFillSheetCopies})), c.expected);
  }
}

TEST(NestSheet, PlaceOutlineFrontiers) {
  const StickerShapes shapes = shapes_of({{"#.#", "..#", "#.#"}, {"##"}});
  const StickerOutline& two_parts =
      shapes.outlines[shapes.variants[variant_of(shapes, 0, 0)].outline_id];
  const StickerOutline& bar = shapes.outlines[shapes.variants[variant_of(shapes, 1, 0)].outline_id];
  struct Case {
    const char* name;
    std::vector<std::int32_t> before;
    std::uint32_t x;
    std::int32_t y;
    const StickerOutline* outline;
    std::int32_t padding;
    std::vector<std::int32_t> after;
  };
  const Case cases[] = {
      {"flat bar", {9, 9, 9, 9, 9}, 1, 4, &bar, 0, {9, 4, 4, 9, 9}},
      {"padding widens and lowers", {9, 9, 9, 9, 9, 9}, 2, 4, &bar, 1, {9, 3, 3, 3, 3, 9}},
      {"padding clamps at 0", {9, 9, 9, 9}, 0, 1, &bar, 3, {0, 0, 0, 0}},
      // The empty middle column keeps its frontier instead of rising to
      // y + its bottom.
      {"empty inner column", {9, 5, 9, 9}, 0, 4, &two_parts, 0, {4, 5, 4, 9}},
      {"cut by the right edge", {9, 9, 9}, 2, 4, &bar, 0, {9, 9, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> frontier = c.before;
    place_outline(frontier, c.x, c.y, *c.outline, c.padding);
    EXPECT_EQ(frontier, c.after);
  }
}

TEST(NestSheet, ForcedPlacementOfAStickerWiderThanTheSheet) {
  const StickerShapes shapes = shapes_of({{"###", "###"}});
  const std::uint64_t v = variant_of(shapes, 0, 0);
  const NestRecord r = nest_sheet(shapes, {{v}, sheet(2, 5, NestRepeat::CopyCount), false, 0}, {3});
  EXPECT_EQ(spots(r), (std::vector<Spot>{{0, 3, 9007199254740991, v}}));
  EXPECT_EQ(r.copies_left, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(r.placed_area, 0U);  // so a candidate that fits a sticker wins
  EXPECT_EQ(r.lowest_placement, 3);
}

TEST(NestSheet, NothingLeftToPlace) {
  const StickerShapes shapes = shapes_of({{"#"}});
  const NestRecord r =
      nest_sheet(shapes, {{0, 1, 2, 3}, sheet(4, 4, NestRepeat::CopyCount), false, 0}, {0});
  EXPECT_TRUE(r.placements.empty());
  EXPECT_EQ(r.lowest_placement, 0);
  EXPECT_EQ(r.placed_area, 0U);
}

TEST(NestSheet, TurnedFrameRunsAlongThePaperHeight) {
  // A 4 x 2 block fits a 2 x 5 sheet only turned, and only when the sheet
  // is used turned.
  const StickerShapes shapes = shapes_of({{"####", "####"}});
  const std::uint64_t v = variant_of(shapes, 0, 0);
  const NestRecord upright = nest_sheet(shapes, {{v}, sheet(2, 5), false, 0}, {kFillSheetCopies});
  EXPECT_EQ(upright.placed_area, 0U);
  const NestRecord turned = nest_sheet(shapes, {{v}, sheet(2, 5), true, 0}, {kFillSheetCopies});
  EXPECT_EQ(spots(turned), (std::vector<Spot>{{0, 0, 0, v}}));
  EXPECT_TRUE(turned.sheet_turned);
}

// Fill-sheet counters: the filled page is closed and the next page with a
// visible shape is opened; blank pages are skipped, not the end.
TEST(NestSheet, FillSheetCounters) {
  const StickerShapes shapes = shapes_of({{"."}, {"#"}, {".."}, {"##"}});
  EXPECT_EQ(first_fill_sheet_copies(shapes), (std::vector<std::uint64_t>{0, kFillSheetCopies}));
  NestCandidate all{{}, sheet(2, 1), false, 0};
  for (std::uint64_t i = 0; i < shapes.variants.size(); ++i) all.allowed.push_back(i);

  const NestRecord first = nest_sheet(shapes, all, first_fill_sheet_copies(shapes));
  EXPECT_EQ(first.placements.size(), 2U);
  for (const Placement& p : first.placements) EXPECT_EQ(shapes.variants[p.variant].page, 1U);
  EXPECT_EQ(first.copies_left, (std::vector<std::uint64_t>{0, 0, 0, kFillSheetCopies}));

  const NestRecord second = nest_sheet(shapes, all, first.copies_left);
  ASSERT_EQ(second.placements.size(), 1U);
  EXPECT_EQ(shapes.variants[second.placements[0].variant].page, 3U);
  EXPECT_EQ(second.copies_left, (std::vector<std::uint64_t>{0, 0, 0, 0}));

  EXPECT_TRUE(nest_sheet(shapes, all, second.copies_left).placements.empty());
}

TEST(NestSheet, CopyCountListIsLeftAsCounted) {
  const StickerShapes shapes = shapes_of({{"#"}, {"#"}});
  const NestRecord r =
      nest_sheet(shapes, {{0, 4}, sheet(3, 1, NestRepeat::CopyCount), false, 0}, {2, 2});
  EXPECT_EQ(r.placements.size(), 3U);
  EXPECT_EQ(r.copies_left, (std::vector<std::uint64_t>{0, 1}));
}

TEST(NestFrame, SizesInPixels) {
  NestValues v = sheet(612, 792);
  v.pixels_per_point = 800.0 / 612;
  v.left_margin = 10;
  v.padding = 1;
  const NestFrame upright = nest_frame(v, false);
  EXPECT_EQ(upright.columns, 786U);  // 602 x 1.307... = 786.9
  EXPECT_EQ(upright.ceiling, 1035);  // 792 x 1.307... = 1035.29
  EXPECT_EQ(upright.padding, 2);     // 1.307 + 0.9999999
  const NestFrame turned = nest_frame(v, true);
  EXPECT_EQ(turned.columns, 1035U);
  EXPECT_EQ(turned.ceiling, 786);
  v.media_format = MediaFormat::Roll;
  v.roll_width = 100;
  EXPECT_EQ(nest_frame(v, false).ceiling, kRollCeiling);
}

}  // namespace
}  // namespace ops
