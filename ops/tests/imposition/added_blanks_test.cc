// Blank pages that a step added take the shape of the page they stand
// with, and keep drawing nothing.
#include "imposition/added_blanks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ops {
namespace {

// A page of `w` x `h` whose trim lies `in` points in; blank when `shown`
// is false (its name and drawing are its own).
PlacedItem page_cell(double w, double h, double in, bool shown, int n) {
  PlacedItem c;
  c.content = shown ? "/x" + std::to_string(n) + " Do\n" : "";
  c.name = corvel::cos::Name::from_bytes("x" + std::to_string(n));
  c.page.xobject = corvel::cos::Id{static_cast<std::uint32_t>(n), 0};
  c.page.cell_box = {0, 0, w, h};
  c.page.trim_box = {in, in, w - in, h - in};
  if (shown) c.sources.push_back(SourcePage{"in.pdf", static_cast<std::uint32_t>(n)});
  c.cut_blocks.push_back(CutBlock{{w - 2 * in, h - 2 * in}, BlockTrf{1, 0, 0, 1, in, in}});
  return c;
}

TEST(AddedBlanks, TakeTheShapeOfThePageTheyStandWith) {
  struct Cell {
    double w, h, in;
    bool shown;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<Cell> shapes;  // what each cell is shaped as afterwards
    bool folded = false;
  };
  const Cell a{575, 822, 20, true};
  const Cell b{400, 300, 9, true};
  const Cell blank{595, 842, 30, false};
  const Cell blank_a{575, 822, 20, false};
  const Cell blank_b{400, 300, 9, false};
  const Case cases[] = {
      {"after a page", {a, blank}, {a, blank_a}},
      {"before every page: the first page after it", {blank, a, b}, {blank_a, a, b}},
      {"the nearest page before it", {blank, a, b, blank, blank}, {blank_a, a, b, blank_b, blank_b}},
      {"blanks alone keep their shape", {blank, blank}, {blank, blank}},
      {"a page alone", {a}, {a}},
      // Folded, every other page lies on the same side of the fold.
      {"folded: the nearest page on its side", {a, b, blank, blank}, {a, b, blank_a, blank_b}, true},
      {"folded: after it on its side", {blank, a, b}, {blank_b, a, b}, true},
      {"folded: no page on its side", {a, blank}, {a, blank_a}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlacedItem> cells;
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      const Cell& k = c.cells[i];
      cells.push_back(page_cell(k.w, k.h, k.in, k.shown, static_cast<int>(i + 1)));
    }
    shape_added_blanks(cells, c.folded);
    ASSERT_EQ(cells.size(), c.shapes.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      SCOPED_TRACE(i);
      const Cell& k = c.shapes[i];
      const PlacedItem want = page_cell(k.w, k.h, k.in, k.shown, static_cast<int>(i + 1));
      EXPECT_EQ(cells[i].page.cell_box, want.page.cell_box);
      EXPECT_EQ(cells[i].page.trim_box, want.page.trim_box);
      EXPECT_EQ(cells[i].cut_blocks, want.cut_blocks);
      // A blank still draws its own nothing and names no page.
      EXPECT_EQ(cells[i].content, want.content);
      EXPECT_EQ(cells[i].name, want.name);
      EXPECT_EQ(cells[i].page.xobject, want.page.xobject);
      EXPECT_EQ(cells[i].sources.size(), want.sources.size());
    }
  }
}

// A blank of the page's shape to within rounding is left to the bit.
TEST(AddedBlanks, OneShapeIsLeftAsItIs) {
  std::vector<PlacedItem> cells{page_cell(575, 822, 20, true, 1),
                                page_cell(575, 822, 20, false, 2)};
  cells[1].cut_blocks[0].trf.e = 20 + 1e-9;
  shape_added_blanks(cells, false);
  EXPECT_EQ(cells[1].cut_blocks[0].trf.e, 20 + 1e-9);
}

}  // namespace
}  // namespace ops
