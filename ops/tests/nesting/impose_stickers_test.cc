// Where the nested sheet writer puts a placed sticker's page, and the size
// and frame of each sheet.
#include "nesting/impose_stickers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf/pages/page_walk.h"
#include "runner/input_doc.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

struct Point {
  double x, y;
};

Point map(const Matrix& m, Point p) { return {m.map_x(p.x, p.y), m.map_y(p.x, p.y)}; }

void expect_point(Point got, Point want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(ImposeStickers, PlacementMatrices) {
  const Rectangle page = Rectangle::from_corners(0, 0, 10, 20);
  NestedSheetFrame frame;
  frame.left = 3;
  frame.bottom = 4;
  // Unturned: the raster origin goes where the outline's offset point was
  // placed, in points: (5 - 1, 7 - 3) / 2 + margins.
  ShapeVariant plain{0, 0, 1, 3, 0, 0};
  const Matrix m = placement_matrix(page, plain, {0, 5, 7, 0}, 2.0, frame);
  expect_point(map(m, {0, 0}), {5, 6});
  expect_point(map(m, {10, 20}), {15, 26});

  // A quarter turn of the outline draws the page turned counter-clockwise:
  // its lower-left corner ends at the lower right of the turned box.
  ShapeVariant quarter{0, 0, 0, 0, 0, 90};
  const Matrix q = placement_matrix(page, quarter, {0, 0, 0, 0}, 1.0, NestedSheetFrame{});
  expect_point(map(q, {0, 0}), {20, 0});
  expect_point(map(q, {10, 0}), {20, 10});
  expect_point(map(q, {0, 20}), {0, 0});

  // A raster angle of 45 with no turn draws the page turned clockwise by
  // 45 degrees (its top-left corner swings up to the right), its turned
  // box at the raster origin.
  ShapeVariant angled{0, 0, 0, 0, 45, 0};
  const Matrix a = placement_matrix(page, angled, {0, 0, 0, 0}, 1.0, NestedSheetFrame{});
  const double h = std::sqrt(0.5);
  expect_point(map(a, {0, 0}), {0, 10 * h});
  expect_point(map(a, {10, 0}), {10 * h, 0});
  expect_point(map(a, {0, 20}), {20 * h, 30 * h});
  expect_point(map(a, {10, 20}), {30 * h, 20 * h});
}

TEST(ImposeStickers, SheetFrames) {
  NestValues sheets;
  sheets.paper_width = 200;
  sheets.paper_height = 300;
  sheets.left_margin = 1;
  sheets.top_margin = 2;
  sheets.right_margin = 3;
  sheets.bottom_margin = 4;
  sheets.pixels_per_point = 2;
  NestRecord upright;
  const NestedSheetFrame u = nested_sheet_frame(sheets, upright);
  EXPECT_EQ(u.width, 200);
  EXPECT_EQ(u.height, 300);
  EXPECT_EQ(u.left, 1);
  EXPECT_EQ(u.bottom, 4);
  EXPECT_FALSE(u.turned);

  // Turned: a landscape page shown with /Rotate 90, the frame's left margin
  // being the sheet's top one and its bottom margin the sheet's left one.
  NestRecord turned;
  turned.sheet_turned = true;
  const NestedSheetFrame t = nested_sheet_frame(sheets, turned);
  EXPECT_EQ(t.width, 300);
  EXPECT_EQ(t.height, 200);
  EXPECT_EQ(t.left, 2);
  EXPECT_EQ(t.bottom, 1);
  EXPECT_TRUE(t.turned);

  // A roll is as long as its nest: from the lowest placement up to the
  // ceiling, plus both margins.
  NestValues roll = sheets;
  roll.media_format = MediaFormat::Roll;
  roll.roll_width = 100;
  NestRecord nest;
  nest.lowest_placement = 2147483647 - 40;
  const NestedSheetFrame r = nested_sheet_frame(roll, nest);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 40 / 2.0 + 2 + 4);
  EXPECT_EQ(r.lift, 2147483647 - 40);
  // The lowest sticker's base sits on the bottom margin.
  const Matrix m = placement_matrix(Rectangle::from_corners(0, 0, 5, 5), ShapeVariant{},
                                    {0, 0, nest.lowest_placement, 0}, 2.0, r);
  expect_point(map(m, {0, 0}), {1, 4});
}

TEST(ImposeStickers, FlattenedAppearancesAreInTheSheetResources) {
  // A printed stamp on the page is drawn from its own form beside the
  // page's form: the sheet lists both under the names its content uses.
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t ap = file.add(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Length 23 >>\nstream\n"
      "0 0 1 rg 0 0 50 50 re f\nendstream");
  const std::uint32_t stamp = file.add(
      "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] /F 4 /AP << /N " + file.ref(ap) +
      " >> >>");
  const std::uint32_t page = file.page(root, 1, "/Annots [" + file.ref(stamp) + "]");
  file.pages_node(root, {page}, "1", 0, "/MediaBox [0 0 100 100]");
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(input.has_value()) << input.error().render();
  std::vector<InputDoc> docs;
  docs.push_back(std::move(*input));

  StickerShapes shapes;
  shapes.variants = {ShapeVariant{}};
  shapes.page_count = 1;
  NestValues values;
  values.paper_width = 200;
  values.paper_height = 200;
  values.pixels_per_point = 1;
  NestRecord nest;
  nest.placements = {Placement{0, 10, 20, 0}};
  auto sheets = impose_stickers(std::move(docs), values, shapes, {nest}, nullptr);
  ASSERT_TRUE(sheets.has_value()) << sheets.error().render();

  auto placed = corvel::pdf::get_pages(sheets->doc, {0});
  ASSERT_TRUE(placed.has_value() && placed->size() == 1u);
  const corvel::pdf::AncestorStack& stack = (*placed)[0].ancestors;
  const auto xobjects = corvel::cos::get_path<corvel::cos::Dictionary>(
      sheets->doc, stack.page(), {"Resources", "XObject"});
  ASSERT_TRUE(xobjects.has_value()) << xobjects.error().render();
  std::vector<std::string> names;
  for (const auto& [name, value] : *xobjects) names.emplace_back(name.as_bytes());
  EXPECT_EQ(names, (std::vector<std::string>{"x1", "x1-a1"}));
  const std::string content = corvel::testing::decoded(
      sheets->doc, *stack.page().get("Contents")->as_ref());
  EXPECT_NE(content.find("/x1-a1 Do"), std::string::npos) << content;
  corvel::testing::save_checked(std::move(sheets->doc), "impose_stickers", "stamp");
}

}  // namespace
}  // namespace ops
