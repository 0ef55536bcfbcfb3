// Where the engine puts things: gaps with creep, faces that register,
// bleeds, scaling, marks, annotations and turned sheets, read back by the
// outside tools; and the requests it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imposition/impose.h"
#include "support/engine_fixture.h"
#include "support/image_oracles.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using testing::booklet;
using testing::face_labels;
using testing::grid;
using testing::impose_book;
using testing::Imposed;
using testing::Label;

// The label of page `page` on a face.
const Label* find(const std::vector<Label>& face, int page) {
  for (const Label& l : face) {
    if (l.page == page) return &l;
  }
  return nullptr;
}

// Each face's two cells are 200 wide, so the gap between them is the
// distance of their labels less 200.
TEST(ImposeGeometry, CreepWidensOrNarrowsTheFold) {
  struct Case {
    CreepDir dir;
    std::vector<double> gaps;
  };
  for (const Case& c : {Case{CreepDir::Outward, {30, 30, 20, 20}},
                        Case{CreepDir::Inward, {20, 20, 10, 10}}}) {
    SCOPED_TRACE(c.dir == CreepDir::Outward ? "outward" : "inward");
    ImposeValues v = booklet(2, false);
    v.page_creep = 10;
    v.creep_dir = c.dir;
    const Imposed out = impose_book(8, v, "creep");
    const auto faces = face_labels(out.path);
    ASSERT_EQ(faces.size(), 4u);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      ASSERT_EQ(faces[i].size(), 2u);
      EXPECT_NEAR(faces[i][1].x - faces[i][0].x - 200, c.gaps[i], 0.5) << "face " << i + 1;
    }
  }
}

// 3 pages 2-up, double-sided and centred: page 2 on the back sits behind
// page 1 (where page 3 sits on the front when seen from the back).
TEST(ImposeGeometry, DoubleSidedFacesRegister) {
  for (bool crop_marks : {false, true}) {
    SCOPED_TRACE(crop_marks);
    ImposeValues v = grid(2, 1, PageOrder::Sequential, true);
    v.center = true;
    v.paper_width = 600;
    v.crop_marks.crop_marks = crop_marks;
    v.crop_marks.line_length = 10;
    const Imposed out = impose_book(3, v, "register");
    const auto faces = face_labels(out.path);
    ASSERT_EQ(faces.size(), 2u);
    const Label* three = find(faces[0], 3);
    const Label* two = find(faces[1], 2);
    ASSERT_TRUE(three && two);
    EXPECT_NEAR(two->x, three->x, 0.5);
    // The back's used area is the front's.
    ASSERT_EQ(out.pages.size(), 2u);
    const corvel::testing::QpdfJson json(out.path);
    const auto pages = json.pages();
    EXPECT_EQ(json.numbers(json.at(json.object(pages[0]), "/TrimBox")),
              json.numbers(json.at(json.object(pages[1]), "/TrimBox")));
    // Only marks give the empty position a cut block.
    EXPECT_EQ(out.pages[1].cut_blocks.size(), crop_marks ? 2u : 1u);
    EXPECT_EQ(out.pages[1].source_pages.size(), 1u);
  }
}

// Pages of 230 x 330 with a 15-point bleed all round: the layout places
// 200 x 300 and the cut block is the trimmed page.
TEST(ImposeGeometry, Bleeds) {
  struct Case {
    const char* what;
    Bleeds bleeds;
    std::string extra;
  };
  const Case cases[] = {
      {"fixed", Bleeds::Fixed, ""},
      {"pulled from the trim box", Bleeds::PullFromDoc, "/TrimBox [15 15 215 315]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImposeValues v = grid(2, 1, PageOrder::Sequential, false);
    v.bleeds.bleeds = c.bleeds;
    v.bleeds.fixed_bleed_left = 15;
    v.bleeds.fixed_bleed_top = 15;
    const Imposed out = impose_book(2, v, "bleeds", c.extra, 230, 330);
    ASSERT_EQ(out.pages.size(), 1u);
    const auto& blocks = out.pages[0].cut_blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 20, 20}}));
    EXPECT_EQ(blocks[1], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 240, 20}}));
    // Page 1's label is drawn 15 further left and down than on its page
    // (230 / 4 = 57.5 from the page's left edge).
    const auto faces = face_labels(out.path);
    ASSERT_EQ(faces.size(), 1u);
    const Label* one = find(faces[0], 1);
    ASSERT_NE(one, nullptr);
    const Label* two = find(faces[0], 2);
    ASSERT_NE(two, nullptr);
    EXPECT_NEAR(two->x - one->x, 220, 0.5);
    EXPECT_LT(one->x, 20 + 57.5 - 15 + 20);
  }
}

TEST(ImposeGeometry, Scaling) {
  struct Case {
    bool preserve;
    BlockTrf first;
  };
  // Cells of (460 - 40 - 20) / 2 = 200 by 300 - 40 = 260 for pages of
  // 100 x 200: factors 2 and 1.3, or 1.3 both ways.
  for (const Case& c : {Case{false, BlockTrf{2, 0, 0, 1.3, 20, 20}},
                        Case{true, BlockTrf{1.3, 0, 0, 1.3, 20, 20}}}) {
    SCOPED_TRACE(c.preserve);
    ImposeValues v = grid(2, 1, PageOrder::Sequential, false);
    v.paper_height = 300;
    v.scale = true;
    v.preserve_aspect_ratio = c.preserve;
    const Imposed out = impose_book(2, v, "scale", "", 100, 200);
    ASSERT_EQ(out.pages.size(), 1u);
    ASSERT_EQ(out.pages[0].cut_blocks.size(), 2u);
    const BlockTrf& got = out.pages[0].cut_blocks[0].trf;
    EXPECT_NEAR(got.a, c.first.a, 1e-9);
    EXPECT_NEAR(got.d, c.first.d, 1e-9);
    EXPECT_NEAR(got.e, c.first.e, 1e-9);
    const BlockTrf& second = out.pages[0].cut_blocks[1].trf;
    EXPECT_NEAR(second.e, 20 + (c.preserve ? 130 : 200) + 20, 1e-9);
  }
}

// Pulling bleeds from a page without a trim box changes nothing; the
// largest creep narrows the scaled cells.
TEST(ImposeGeometry, PullWithoutTrimBoxAndScaleWithCreep) {
  ImposeValues pull = grid(2, 1, PageOrder::Sequential, false);
  pull.bleeds.bleeds = Bleeds::PullFromDoc;
  const Imposed pulled = impose_book(2, pull, "pull");
  ASSERT_EQ(pulled.pages.size(), 1u);
  EXPECT_EQ(pulled.pages[0].cut_blocks[1], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 240, 20}}));

  ImposeValues v = booklet(2, false);
  v.page_creep = 1;
  v.scale = true;
  const Imposed scaled = impose_book(8, v, "creepscale");
  ASSERT_EQ(scaled.pages.size(), 4u);
  // (460 - 2 x 20 - 20 - 1) / 2 = 199.5 for a page 200 wide.
  EXPECT_NEAR(scaled.pages[0].cut_blocks[0].trf.a, 199.5 / 200, 1e-12);
}

// Crop marks drawn outside every cell; with marksInGutters between the
// cells too; in the registration colour on every sheet.
TEST(ImposeGeometry, CropMarksRenderOutsideTheCells) {
  ImposeValues plain = grid(2, 1, PageOrder::Sequential, false);
  plain.paper_width = 500;
  plain.paper_height = 400;
  plain.left_margin = 40;
  plain.top_margin = 50;
  const Imposed without = impose_book(2, plain, "nomarks");
  const corvel::testing::Raster base = corvel::testing::render_page(without.path);
  for (bool in_gutters : {false, true}) {
    SCOPED_TRACE(in_gutters);
    ImposeValues v = plain;
    v.crop_marks.crop_marks = true;
    v.crop_marks.line_length = 12;
    v.crop_marks.line_distance = 3;
    v.crop_marks.line_thickness = 1;
    v.crop_marks.four_color_black = true;
    v.crop_marks.marks_in_gutters = in_gutters;
    const Imposed out = impose_book(4, v, in_gutters ? "gutters" : "marks");
    const corvel::testing::Raster marked = corvel::testing::render_page(out.path);
    ASSERT_EQ(marked.width, base.width);
    // Cells [40 50 240 350] and [260 50 460 350] from the top-left.
    int outside = 0;
    int in_gutter = 0;
    for (int y = 0; y < marked.height; ++y) {
      for (int x = 0; x < marked.width; ++x) {
        if (marked.at(x, y) == base.at(x, y)) continue;
        const bool in_cell = y > 51 && y < 349 && ((x > 41 && x < 239) || (x > 261 && x < 459));
        EXPECT_FALSE(in_cell) << x << "," << y;
        if (x >= 244 && x <= 256 && y >= 40 && y <= 360) ++in_gutter;
        ++outside;
      }
    }
    EXPECT_GT(outside, 0);
    EXPECT_EQ(in_gutter > 0, in_gutters);
    const corvel::testing::QpdfJson json(out.path);
    std::vector<std::string> spaces;
    for (const std::string& page : json.pages()) {
      const auto colour = json.at(json.at(json.object(page), "/Resources"), "/ColorSpace");
      ASSERT_TRUE(colour.is_object());
      spaces.push_back(colour["/all"].get<std::string>());
      const auto all = json.resolve(colour["/all"]);
      EXPECT_EQ(all[0], "/Separation");
      EXPECT_EQ(all[1], "/All");
      EXPECT_EQ(all[2], "/DeviceGray");
    }
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0], spaces[1]);
  }
}

// A link on page 2 lands over page 2's place on the sheet.
TEST(ImposeGeometry, AnnotationsFollowTheirPage) {
  ImposeValues v = grid(2, 1, PageOrder::Sequential, false);
  const Imposed out = impose_book(
      2, v, "annots",
      "/Annots [<< /Type /Annot /Subtype /Link /Rect [10 10 60 40] /Border [0 0 0] >>]");
  const corvel::testing::QpdfJson json(out.path);
  const auto pages = json.pages();
  ASSERT_EQ(pages.size(), 1u);
  const auto annots = json.at(json.object(pages[0]), "/Annots");
  ASSERT_TRUE(annots.is_array());
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(json.numbers(json.at(annots[0], "/Rect")), (std::vector<double>{30, 30, 80, 60}));
  EXPECT_EQ(json.numbers(json.at(annots[1], "/Rect")), (std::vector<double>{250, 30, 300, 60}));
}

TEST(ImposeGeometry, TurnedSheets) {
  // rotateBooklet: odd faces by 270, even faces by 90.
  const Imposed turned = impose_book(8, [] {
    ImposeValues v = booklet(2, false);
    v.rotate_booklet = true;
    return v;
  }(), "rotate");
  // Turned a quarter either way, the faces read from top to bottom.
  EXPECT_EQ(testing::face_pages(turned.path),
            (std::vector<std::vector<int>>{{1, 8}, {2, 7}, {3, 6}, {4, 5}}));
  const auto labels = face_labels(turned.path);
  ASSERT_EQ(labels.size(), 4u);
  for (std::size_t face = 0; face < labels.size(); ++face) {
    for (const Label& l : labels[face]) EXPECT_EQ(l.turns, face % 2 == 0 ? 3 : 1);
  }
  const corvel::testing::QpdfJson json(turned.path);
  std::vector<double> rotations;
  for (const std::string& page : json.pages()) {
    rotations.push_back(json.at(json.object(page), "/Rotate").get<double>());
  }
  EXPECT_EQ(rotations, (std::vector<double>{270, 90, 270, 90}));

  // A monkey sheet that holds more turned (4 pages, not 3): media box
  // height by width, shown with /Rotate 270, so the pages read bottom up.
  ImposeValues monkey = grid(1, 1, PageOrder::Stack, false);
  monkey.layout = ImposeLayout::Monkey;
  monkey.paper_width = 700;
  monkey.paper_height = 440;
  const Imposed sideways = impose_book(2, monkey, "monkey");
  ASSERT_EQ(sideways.pages.size(), 1u);
  EXPECT_EQ(sideways.pages[0].media_box, (std::array<float, 4>{0, 0, 440, 700}));
  EXPECT_EQ(testing::face_pages(sideways.path), (std::vector<std::vector<int>>{{2, 1}}));
  EXPECT_EQ(face_labels(sideways.path)[0][0].turns, 3);
}

// Requests the engine refuses, with the reason, before writing a sheet.
TEST(ImposeGeometry, Refusals) {
  struct Case {
    const char* what;
    int pages;
    ImposeValues v;
    double width;
    const char* message;
  };
  const int big = std::numeric_limits<std::int32_t>::max();
  ImposeValues no_rows = grid(2, 1, PageOrder::Stack, false);
  no_rows.rows = 0;
  ImposeValues no_columns = grid(2, 1, PageOrder::Sequential, true);
  no_columns.columns = 0;
  ImposeValues defaults;
  defaults.layout = ImposeLayout::Grid;
  ImposeValues repeat = grid(2, 1, PageOrder::Sequential, false, big);
  ImposeValues wide_margins = grid(2, 1, PageOrder::Sequential, false);
  wide_margins.scale = true;
  wide_margins.left_margin = 1000;
  ImposeValues zero_page = grid(2, 1, PageOrder::Sequential, false);
  zero_page.scale = true;
  ImposeValues saddles = booklet(big, true);
  ImposeValues bleed = grid(2, 1, PageOrder::Sequential, false);
  bleed.bleeds.bleeds = Bleeds::Fixed;
  bleed.bleeds.fixed_bleed_left = 150;
  ImposeValues cards_zero = grid(2, 1, PageOrder::Sequential, false);
  cards_zero.layout = ImposeLayout::Cards;
  const Case cases[] = {
      {"no pages", 0, grid(2, 1, PageOrder::Sequential, false), 200, "no pages"},
      {"no rows, stack", 3, no_rows, 200, "no position for a page"},
      {"no columns, double-sided", 3, no_columns, 200, "no position for a page"},
      {"the defaults of a grid", 3, defaults, 200, "(columns 0, rows 0)"},
      {"repeat", 100, repeat, 200, "more than 349525 pages"},
      {"margins wider than the paper", 2, wide_margins, 200, "Cannot scale the pages to a cell of"},
      {"a page without width", 2, zero_page, 0, "Cannot scale page 1 (0 x 300)"},
      {"saddles of two billion sheets", 2, saddles, 200, "would hold more than 349525 pages"},
      {"a bleed wider than the page", 2, bleed, 200, "leaves nothing of page 1"},
      {"cards of a page without area", 2, cards_zero, 0, "Page 1 has no area to place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Cells cells =
        testing::cells_of(testing::numbered_book(c.pages, c.width, 300));
    auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), c.v, nullptr);
    ASSERT_FALSE(sheets.has_value());
    EXPECT_NE(sheets.error().render().find(c.message), std::string::npos)
        << sheets.error().render();
  }
}

}  // namespace
}  // namespace ops
