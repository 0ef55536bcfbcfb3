#include "imposition/oversize_pages.h"

#include <gtest/gtest.h>

namespace ops {
namespace {

Rectangle sized(double w, double h) { return Rectangle{0, 0, w, h}; }

// A page equal to its cell, or larger only by rounding, is not larger.
TEST(OversizePages, LargerThanCell) {
  struct Case {
    double w, h, cw, ch;
    bool larger;
  };
  for (const Case& c : {Case{100, 200, 100, 200, false}, Case{100.0004, 200, 100, 200, false},
                        Case{100.01, 200, 100, 200, true}, Case{100, 200.5, 100, 200, true},
                        Case{50, 50, 100, 200, false}, Case{100, 100, -1, 200, true}}) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " in " << c.cw << " x " << c.ch);
    EXPECT_EQ(larger_than_cell(c.w, c.h, c.cw, c.ch), c.larger);
  }
}

// The usable area is the paper less the leading margins; a page may turn.
TEST(OversizePages, FitsSheetUprightOrTurned) {
  const SheetFrame frame{10, 20, 5, 5, 210, 120, false};  // usable 200 x 100
  EXPECT_TRUE(fits_sheet(200, 100, frame));
  EXPECT_TRUE(fits_sheet(100, 200, frame));
  EXPECT_FALSE(fits_sheet(201, 100, frame));
  EXPECT_FALSE(fits_sheet(150, 150, frame));
}

// A block of two columns with a gap of 10, on a sheet of 500 x 400.
TEST(OversizePages, BlockOverflows) {
  const BlockRoom room{2, 1, 10, 0, 500, 400};
  EXPECT_FALSE(room.overflows(245, 400));
  EXPECT_TRUE(room.overflows(245.01, 400));
  EXPECT_TRUE(room.overflows(100, 401));
}

// The first page counted gives the sizes and the page named; where a page
// is larger its size is rounded up and the cell's down, so the two never
// read the same. The pages extend past the paper when the block of any of
// them does.
TEST(OversizePages, Describe) {
  const bool past = true;
  const bool margins = false;
  OversizeTally one;
  EXPECT_EQ(one.first_page(), std::nullopt);
  one.note(0, sized(300, 400), 300, 400, past);  // not larger: not counted
  one.note(1, sized(612, 792), 419.528, 297.638, past);
  EXPECT_EQ(one.count(), 1u);
  EXPECT_EQ(one.first_page(), 1u);
  EXPECT_EQ(one.describe(),
            "1 page is larger than its cell (612 x 792 in 419.5 x 297.6); it extends past the "
            "paper: set scale, or Resize first");

  OversizeTally many;
  many.note(0, sized(419.55, 100), 419.52, 297.638, margins);
  EXPECT_EQ(many.describe(),
            "1 page is larger than its cell (419.6 x 100 in 419.5 x 297.6); it reaches into the "
            "margins: set scale, or Resize first");
  for (std::uint64_t i = 1; i <= 12; ++i) many.note(i, sized(612, 792), 419.528, 297.638, past);
  EXPECT_EQ(many.count(), 13u);
  EXPECT_EQ(many.first_page(), 0u);
  EXPECT_EQ(many.describe(),
            "13 pages are larger than their cell (419.6 x 100 in 419.5 x 297.6); they extend "
            "past the paper: set scale, or Resize first");
}

// Pages are counted apart for each file they came from, in the order of
// each file's first page counted, by the page of the layout's input they
// show (none for a page the layout's arrangement added).
TEST(OversizePages, TalliedByFile) {
  OversizePages pages([](std::uint64_t index) { return index < 3 ? 7u : 2u; });
  pages.set_input_pages([](std::uint64_t placed) -> std::optional<std::uint64_t> {
    if (placed == 0) return std::nullopt;
    return placed - 1;
  });
  pages.note(0, sized(612, 792), 100, 100, false);  // added by the arrangement
  pages.note(1, sized(50, 50), 100, 100, false);    // fits: not counted
  pages.note(4, sized(612, 792), 100, 100, true);   // input page 3, file 2
  pages.note(2, sized(612, 792), 100, 100, false);  // input page 1, file 7
  pages.note(5, sized(300, 300), 100, 100, false);  // input page 4, file 2
  EXPECT_EQ(pages.count(), 4u);
  ASSERT_EQ(pages.tallies().size(), 3u);
  EXPECT_EQ(pages.tallies()[0].first_page(), std::nullopt);
  EXPECT_EQ(pages.tallies()[1].first_page(), 3u);
  EXPECT_EQ(pages.tallies()[1].count(), 2u);
  EXPECT_EQ(pages.tallies()[2].first_page(), 1u);
  EXPECT_EQ(pages.tallies()[2].count(), 1u);
}

}  // namespace
}  // namespace ops
