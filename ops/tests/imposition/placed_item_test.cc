/*
 * Lays matrices on a placed cell and checks that its boxes, annotation rectangles, cut blocks and
 * own matrix move together while its content text stays as written. Each test takes a fresh
 * sample_cell, whose sides and offsets differ in x and y so that a swapped axis shows. Two further
 * tests cover a blank made from a page and a cell cut down to one of its boxes.
 */
#include "imposition/placed_item.h"

#include <gtest/gtest.h>

namespace ops {
namespace {

PlacedItem sample_cell() {
  PlacedItem cell;
  cell.content = "/x1 Do\n";
  cell.name = corvel::cos::Name::from_bytes("x1");
  cell.page.xobject = corvel::cos::Id{5, 0};
  cell.page.cell_box = {0, 0, 100, 200};
  cell.page.trim_box = {10, 20, 90, 180};
  // One annotation has a rectangle and the next has none, so that both kinds pass through the
  // transformations.
  cell.page.annotations.push_back(PlacedAnnotation{Rectangle{10, 10, 20, 30}, {}, true, std::nullopt});
  cell.page.annotations.push_back(PlacedAnnotation{std::nullopt, {}, false, std::nullopt});
  cell.sources.push_back(SourcePage{"a.pdf", 1});
  // The block covers the trim box: 80 x 160, placed at 10 20.
  cell.cut_blocks.push_back(CutBlock{{80, 160}, BlockTrf{1, 0, 0, 1, 10, 20}});
  return cell;
}

TEST(PlacedItem, IdentityChangesNothing) {
  PlacedItem cell = sample_cell();
  cell.concat_matrix(Matrix::identity());
  const PlacedItem before = sample_cell();
  EXPECT_EQ(cell.matrix, before.matrix);
  EXPECT_EQ(cell.page.cell_box, before.page.cell_box);
  EXPECT_EQ(cell.page.trim_box, before.page.trim_box);
  EXPECT_EQ(cell.page.annotations[0].rect, before.page.annotations[0].rect);
  EXPECT_EQ(cell.cut_blocks, before.cut_blocks);
}

TEST(PlacedItem, QuarterTurnMovesEverything) {
  PlacedItem cell = sample_cell();
  // This matrix sends x, y to y, -x. The cell of 100 x 200 becomes 200 wide and lies below the
  // axis, from -100 to 0, and the block's corner 10 20 goes to 20 -10.
  cell.concat_matrix(Matrix{0, -1, 1, 0, 0, 0});
  EXPECT_EQ(cell.page.cell_box, (Rectangle{0, -100, 200, 0}));
  EXPECT_EQ(cell.page.annotations[0].rect, (Rectangle{10, -20, 30, -10}));
  EXPECT_FALSE(cell.page.annotations[1].rect.has_value());
  EXPECT_EQ(cell.cut_blocks[0].trf, (BlockTrf{0, -1, 1, 0, 20, -10}));
  EXPECT_EQ(cell.matrix, (Matrix{0, -1, 1, 0, 0, 0}));
  EXPECT_EQ(cell.content, "/x1 Do\n");
}

TEST(PlacedItem, TwoMatricesEqualTheirProduct) {
  const Matrix scale{2, 0, 0, 0.5, 0, 0};
  const Matrix move{1, 0, 0, 1, 7, -3};
  PlacedItem twice = sample_cell();
  twice.concat_matrix(scale);
  twice.concat_matrix(move);
  PlacedItem once = sample_cell();
  // Matrix::concat takes the later matrix first. The scale works before the move, so 7 and -3 are
  // not scaled: the cell box goes to 7 -3 207 97.
  once.concat_matrix(Matrix::concat(move, scale));
  EXPECT_EQ(twice.matrix, once.matrix);
  EXPECT_EQ(twice.page.cell_box, once.page.cell_box);
  EXPECT_EQ(twice.cut_blocks, once.cut_blocks);
  EXPECT_EQ(twice.page.annotations[0].rect, once.page.annotations[0].rect);
}

TEST(PlacedItem, BlankTakesTheTrimBox) {
  struct Case {
    Rectangle trim;
  };
  // Corners stored reversed give the same block as the normalised box.
  for (const Case& c : {Case{{10, 20, 110, 220}}, Case{{110, 220, 10, 20}}}) {
    PlacedPage page = sample_cell().page;
    page.trim_box = c.trim;
    const PlacedItem blank = PlacedItem::blank(page);
    EXPECT_EQ(blank.name, std::string_view("blank"));
    EXPECT_TRUE(blank.content.empty());
    EXPECT_TRUE(blank.sources.empty());
    EXPECT_TRUE(blank.page.annotations.empty());
    // The blank keeps the page's object and cell box although it draws nothing, and the trim box
    // survives as its single cut block.
    EXPECT_EQ(blank.page.xobject, page.xobject);
    EXPECT_EQ(blank.page.cell_box, page.cell_box);
    ASSERT_EQ(blank.cut_blocks.size(), 1u);
    EXPECT_EQ(blank.cut_blocks[0], (CutBlock{{100, 200}, BlockTrf{1, 0, 0, 1, 10, 20}}));
    EXPECT_EQ(blank.matrix, Matrix::identity());
  }
}

// The trim box becomes the cell, its lower-left corner where the cell box
// started; content, annotations and cut blocks move with it.
TEST(PlacedItem, MoveToBox) {
  PlacedItem cell = sample_cell();
  // The box passed in is a field that the call itself rewrites, so the shift of -10 -20 has to
  // come from its old value.
  cell.move_to_box(cell.page.trim_box);
  EXPECT_EQ(cell.page.cell_box, (Rectangle{0, 0, 80, 160}));
  EXPECT_EQ(cell.page.trim_box, (Rectangle{0, 0, 80, 160}));
  EXPECT_EQ(cell.matrix, (Matrix{1, 0, 0, 1, -10, -20}));
  // The annotation now reaches below the cell, to y -10: it is moved, not clipped.
  EXPECT_EQ(cell.page.annotations[0].rect, (Rectangle{0, -10, 10, 10}));
  EXPECT_EQ(cell.cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace ops
