/*
 * Checks how many items fit on a sheet, row by row, with items and the sheet itself free to turn.
 * fit_row and its variants fill the frame as given; fit_sheet and its variant compare that with
 * the transposed frame and report which was taken. The expected rows are written as small numbers
 * through codes.
 */
#include "imposition/row_fit.h"

#include <gtest/gtest.h>

#include <limits>

namespace ops {
namespace {

// In these lists 0 is an upright item, 1 a turned one and 2 the end of a row.
std::vector<RowCode> codes(std::initializer_list<int> values) {
  std::vector<RowCode> out;
  for (int v : values) out.push_back(static_cast<RowCode>(v));
  return out;
}

// The margin is taken off once in each direction: a 210 x 110 frame with margin 10 leaves 200 x
// 100, filled exactly by two rows of two 100 x 50 items.
SheetFrame frame(double w, double h, double margin, double gutter) {
  return SheetFrame{margin, margin, gutter, gutter, w, h, false};
}

TEST(RowFit, WorkedExampleTurnsTheSheet) {
  const Rectangle item{0, 0, 300, 200};
  const SheetFrame f = frame(510, 410, 10, 0);
  // The room is 500 x 400. Two turned items take 400 x 300 and no second row fits. Transposed to
  // 400 x 500, one upright row of height 200 and a row of two turned items of height 300 fill it
  // exactly, so three items beat two.
  EXPECT_EQ(fit_row_repeat(std::nullopt, item, f, true), codes({1, 1, 2}));
  EXPECT_EQ(fit_row_repeat(std::nullopt, item, f.transposed(), true), codes({0, 2, 1, 1, 2}));
  EXPECT_EQ(fit_sheet_repeat(std::nullopt, item, f, true), (SheetFit{true, codes({0, 2, 1, 1, 2})}));
}

TEST(RowFit, Cases) {
  const Rectangle big{0, 0, 1000, 1000};
  const Rectangle portrait{0, 0, 100, 300};
  struct Case {
    const char* what;
    std::vector<Rectangle> items;
    SheetFrame frame;
    bool turning;
    std::vector<RowCode> row;
    SheetFit sheet;
  };
  // Where nothing fits, or there are no items, fit_row returns nothing, but fit_sheet still gives
  // one upright position, the codes 0 2. The mixed sizes are used in turn: 100 + 50 + 100 fill the
  // 250 left by the margin.
  const Case cases[] = {
      {"exact fit along and across", {{0, 0, 100, 50}}, frame(210, 110, 10, 0), false,
       codes({0, 0, 2, 0, 0, 2}), {false, codes({0, 0, 2, 0, 0, 2})}},
      {"too large either way", {big}, frame(510, 410, 10, 0), true, {},
       {false, codes({0, 2})}},
      {"no items", {}, frame(510, 410, 10, 0), true, {}, {false, codes({0, 2})}},
      {"portrait that fits only turned, turning off", {portrait}, frame(310, 110, 10, 0), false,
       {}, {false, codes({0, 2})}},
      {"portrait turned in the row, upright on the turned sheet", {portrait},
       frame(310, 110, 10, 0), true, codes({1, 2}), {true, codes({0, 2})}},
      {"cycled mixed sizes in one row", {{0, 0, 100, 100}, {0, 0, 50, 100}},
       frame(260, 110, 10, 0), false, codes({0, 0, 0, 2}), {false, codes({0, 0, 0, 2})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fit_row(c.items, c.frame, c.turning), c.row);
    EXPECT_EQ(fit_sheet(c.items, c.frame, c.turning), c.sheet);
  }
}

TEST(RowFit, PagesOnceEach) {
  const Rectangle pages[] = {{0, 0, 100, 150}, {0, 0, 200, 100}, {0, 0, 100, 100}};
  // Usable 330 x 200 with gutters 10.
  const SheetFrame f{0, 0, 10, 10, 330, 200, false};
  // The second page is turned to 100 x 200, so the row takes 100 + 10 + 100 + 10 + 100 = 320 of
  // 330. Upright it would leave no room for the third.
  EXPECT_EQ(fit_row_pages(pages, f), codes({0, 1, 0, 2}));
}

// A tie keeps the unturned sheet; an upright first item beats a turned one.
TEST(RowFit, SheetTieBreaks) {
  const Rectangle square{0, 0, 100, 100};
  // Two squares fit either way, side by side or one above the other.
  EXPECT_EQ(fit_sheet_repeat(std::nullopt, square, frame(210, 110, 0, 0), true).turned, false);
  const Rectangle wide{0, 0, 200, 100};
  // One item either way: upright on the sheet as it is (score 3), turned
  // on the turned sheet (score 2).
  const SheetFit fit = fit_sheet_repeat(std::nullopt, wide, frame(200, 110, 0, 0), true);
  EXPECT_EQ(fit, (SheetFit{false, codes({0, 2})}));
}

// Items without area would never fill a row: the pass stops at its cap,
// one past what a face may hold.
TEST(RowFit, EveryPassEnds) {
  const Rectangle nothing{0, 0, 0, 0};
  const auto row = fit_row_repeat(std::nullopt, nothing, frame(100, 100, 0, 0), false);
  EXPECT_EQ(count_positions(row), kMaxFitItems);
  // Comparisons with NaN are false, so tests of size decide nothing here. What counts is that the
  // call ends and gives at least one position.
  const Rectangle nan{0, 0, std::numeric_limits<double>::quiet_NaN(), 10};
  const SheetFit fit = fit_sheet_repeat(std::nullopt, nan, frame(100, 100, 0, 0), true);
  EXPECT_GE(count_positions(fit.codes), 1u);
}

}  // namespace
}  // namespace ops
