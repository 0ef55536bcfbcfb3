/*
 * Checks the drawing text of imposed faces and the page dictionary made from them. supply_of
 * queues cells and layout describes the face; write_sheet_content takes cells from the supply slot
 * by slot, writes clip, placement and drawing for each, and returns the face with its size, cut
 * blocks, sources and resources. write_sheet_page turns such a face into a page, with a
 * SheetsState that carries the colour space from one page to the next. The expected numbers rest
 * on the frame in layout: margins of 36, gaps of 10 across and 20 down, a sheet of 612 x 792.
 */
#include "imposition/sheet_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "manifest/cut_blocks.h"
#include "pdf/pages/new_document.h"

namespace ops {
namespace {

using R = RowCode;

// The number n runs through the name, content, object number and source page, so a cell in the
// wrong place can be recognised by whichever of them a test looks at. The single cut block covers
// the whole cell.
PlacedItem cell(int n, double w = 100, double h = 200) {
  PlacedItem c;
  c.content = "/x" + std::to_string(n) + " Do\n";
  c.name = corvel::cos::Name::from_bytes("x" + std::to_string(n));
  c.page.xobject = corvel::cos::Id{static_cast<std::uint32_t>(10 + n), 0};
  c.page.cell_box = {0, 0, w, h};
  c.page.trim_box = c.page.cell_box;
  c.sources.push_back(SourcePage{"in.pdf", static_cast<std::uint32_t>(n)});
  c.cut_blocks.push_back(CutBlock{{w, h}, BlockTrf{}});
  return c;
}

// Slot i shows cell i, whose name counts from 1. A supply is used up by the face it fills, so each
// face needs a new one.
CellSupply supply_of(int count, double w = 100, double h = 200) {
  std::vector<PlacedItem> cells;
  std::vector<PageSlot> slots;
  for (int i = 0; i < count; ++i) {
    cells.push_back(cell(i + 1, w, h));
    slots.push_back(PageSlot::page(static_cast<std::uint32_t>(i)));
  }
  return CellSupply(std::move(cells), std::move(slots));
}

const std::vector<RowCode> kTwoByTwo{R::Upright, R::Upright, R::RowEnd,
                                     R::Upright, R::Upright, R::RowEnd};
const std::vector<RowCode> kTwoInARow{R::Upright, R::Upright, R::RowEnd};

// Tests that need room for blanks, a fold or the paper's limits set those fields on the returned
// layout.
FaceLayout layout(const std::vector<RowCode>& codes, bool mirrored = false, bool center = false) {
  return FaceLayout{SheetFrame{36, 36, 10, 20, 612, 792, center}, mirrored, codes, std::nullopt,
                    std::nullopt, {}};
}

// The clip and placement lines of every cell, in order.
std::vector<std::string> cell_lines(const std::string& content) {
  std::vector<std::string> out;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" re W n") != std::string::npos || line.find(" cm") != std::string::npos) {
      out.push_back(line);
    }
  }
  return out;
}

TEST(SheetContent, TwoByTwoGolden) {
  // The first cell's lower edge is at 792 - 36 - 200 = 556, the second column starts at 36 + 100 +
  // 10 = 146, and the second row lies at 556 - 20 - 200 = 336.
  CellSupply supply = supply_of(4);
  std::string out;
  auto face = write_sheet_content(out, std::nullopt, supply, layout(kTwoByTwo), CropMarkValues{});
  ASSERT_TRUE(face.has_value()) << face.error().render();
  // Towards a neighbour the clip goes half the gap past the cell, so the clips of x1 and x2 meet
  // at 141 and those of the two rows at 546. At the outer edges it goes 720 further than that half
  // gap: 36 - 5 - 720 = -689.
  EXPECT_EQ(out,
            "q\n-689 546 830 940 re W n\n1 0 0 1 36 556 cm\n/x1 Do\nQ\n"
            "q\n141 546 830 940 re W n\n1 0 0 1 146 556 cm\n/x2 Do\nQ\n"
            "q\n-689 -394 830 940 re W n\n1 0 0 1 36 336 cm\n/x3 Do\nQ\n"
            "q\n141 -394 830 940 re W n\n1 0 0 1 146 336 cm\n/x4 Do\nQ\n");
  // The size is that of the block of cells with the gaps between them, without margins: 100 + 10 +
  // 100 and 200 + 20 + 200.
  EXPECT_EQ(face->width, 210);
  EXPECT_EQ(face->height, 420);
  EXPECT_TRUE(face->color_space.is_empty());
  ASSERT_EQ(face->cut_blocks.size(), 4u);
  // The third cell's block has moved with its cell into sheet space.
  EXPECT_EQ(face->cut_blocks[2].trf, (BlockTrf{1, 0, 0, 1, 36, 336}));
  ASSERT_EQ(face->source_pages.size(), 4u);
  EXPECT_EQ(face->source_pages[3].page_number, 4u);
  EXPECT_EQ(face->xobjects.size(), 4u);
}

TEST(SheetContent, Arrangements) {
  struct Case {
    const char* what;
    std::vector<RowCode> codes;
    int cells;
    bool mirrored;
    bool center;
    std::vector<std::string> expected;
  };
  // Mirrored rows start at 612 - 36 - 100 = 476 and run to the left. The centred block starts at
  // (612 - 210) / 2 = 201 and (792 - 420) / 2 = 186, with the upper row 220 higher. A turned cell
  // covers x 36 to 236 and y 656 to 756. On a mirrored face it is turned the other way and covers
  // x 376 to 576, so it ends at the right margin.
  const Case cases[] = {
      {"mirrored: the first cell at the right",
       kTwoByTwo, 2, true, false,
       {"q", "1 0 0 1 476 556 cm", "1 0 0 1 366 556 cm"}},
      {"centred block of 210 x 420", kTwoByTwo, 4, false, true,
       {"q", "1 0 0 1 201 406 cm", "1 0 0 1 311 406 cm", "1 0 0 1 201 186 cm",
        "1 0 0 1 311 186 cm"}},
      {"turned cell takes 200 x 100", {R::Turned, R::RowEnd}, 1, false, false,
       {"q", "0 -1 1 0 36 756 cm"}},
      {"turned cell, mirrored", {R::Turned, R::RowEnd}, 1, true, false,
       {"q", "0 1 -1 0 576 656 cm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellSupply supply = supply_of(c.cells);
    std::string out;
    auto face = write_sheet_content(out, std::nullopt, supply,
                                    layout(c.codes, c.mirrored, c.center), CropMarkValues{});
    ASSERT_TRUE(face.has_value());
    // The leading q stands in both lists and is not taken from the output; what is compared is the
    // placement lines.
    std::vector<std::string> got{"q"};
    for (const std::string& line : cell_lines(out)) {
      if (line.find(" cm") != std::string::npos) got.push_back(line);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Three cells of a four-slot template: the third is the first of its row,
// so it grows left by the outer bleed but right only by half the gap.
TEST(SheetContent, SupplyEndsEarly) {
  CellSupply supply = supply_of(3);
  std::string out;
  auto face = write_sheet_content(out, std::nullopt, supply, layout(kTwoByTwo), CropMarkValues{});
  ASSERT_TRUE(face.has_value());
  const auto lines = cell_lines(out);
  // Each cell gives two lines, the clip and then the placement, so index 4 is the clip of the
  // third cell.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "-689 -394 830 940 re W n");
  // The face has drained the supply, which is how a caller can tell that there is nothing left for
  // another one.
  EXPECT_FALSE(supply.take_xobject().has_value());
}

// An empty slot at the start of a row counts as a slot without room: the
// cell after it is one gap in, and no row gap is applied for it.
TEST(SheetContent, EmptySlotAtRowStart) {
  std::vector<PlacedItem> cells{cell(1)};
  // No room for blanks is set in this layout, so the first slot is 0 wide and the page starts at
  // 36 + 0 + 10 = 46.
  CellSupply supply(std::move(cells), {PageSlot::blank(), PageSlot::page(0)});
  std::string out;
  auto face = write_sheet_content(out, std::nullopt, supply, layout(kTwoByTwo), CropMarkValues{});
  ASSERT_TRUE(face.has_value());
  EXPECT_NE(out.find("1 0 0 1 46 556 cm"), std::string::npos) << out;
}

// Double-sided runs give empty positions the room of a cell, so a centred
// back face lines up with its front.
TEST(SheetContent, BlankRoomKeepsTheBlock) {
  std::vector<PlacedItem> cells{cell(2)};
  CellSupply supply(std::move(cells), {PageSlot::page(0), PageSlot::blank()});
  FaceLayout l = layout(kTwoInARow, true, true);
  // Without this room the block would be narrower than the front's 210 and its centre would put
  // the page somewhere else.
  l.blank_room = Rectangle{0, 0, 100, 200};
  std::string out;
  auto face = write_sheet_content(out, std::nullopt, supply, l, CropMarkValues{});
  ASSERT_TRUE(face.has_value());
  // Front: 1 at x 201, 3 at x 311; the back mirrored puts 2 behind 1.
  EXPECT_NE(out.find("1 0 0 1 311 296 cm"), std::string::npos) << out;
  // The blank counts for the width but adds no cut block.
  EXPECT_EQ(face->width, 210);
  EXPECT_EQ(face->cut_blocks.size(), 1u);
}

// A blank page that a step added, on a folded face, is cut as the mirror
// image of the page it is folded with; elsewhere, or beside another blank,
// as itself. On the paper the faces are printed on, its blocks stop at the
// paper's edge.
TEST(SheetContent, BlankPagesAtAFold) {
  struct Case {
    const char* what;
    bool left_blank;
    bool right_blank;
    bool folded;
    bool on_paper;
    double width;                   // of both pages
    std::vector<Rectangle> blocks;  // in sheet space, left to right
  };
  // The pages lie at x 36 and x 146 (the fold at 141), y 556 to 756; the
  // page's trim is 10 in at the left and 20 at the top and bottom.
  const Case cases[] = {
      {"blank right of the fold", false, true, true, false, 100,
       {{46, 576, 116, 736}, {166, 576, 236, 736}}},
      {"blank left of the fold", true, false, true, false, 100,
       {{56, 576, 126, 736}, {156, 576, 226, 736}}},
      {"no fold", false, true, false, false, 100, {{46, 576, 116, 736}, {146, 556, 246, 756}}},
      {"two blanks", true, true, true, false, 100, {{36, 556, 136, 756}, {146, 556, 246, 756}}},
      // The second page reaches to x 646, past the paper's 612.
      {"past the paper", false, true, false, true, 300,
       {{46, 576, 316, 736}, {346, 556, 612, 756}}},
      {"past a working sheet", false, true, false, false, 300,
       {{46, 576, 316, 736}, {346, 556, 646, 756}}},
  };
  // The mirror line is the fold at 141: a trimmed block from 46 to 116 becomes 282 - 116 = 166 to
  // 282 - 46 = 236 on the blank page. With pages 300 wide the second one runs from 346 to 646, and
  // its block ends at 612 when the face is on paper.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlacedItem> cells{cell(1, c.width), cell(2, c.width)};
    for (std::size_t i : {0U, 1U}) {
      if (i == 0 ? !c.left_blank : !c.right_blank) {
        cells[i].cut_blocks = {CutBlock{{c.width - 30, 160}, BlockTrf{1, 0, 0, 1, 10, 20}}};
      } else {
        // A page added by a step is known by having no sources. It is still a page slot with a
        // cell and a cut block of its own, not an empty position.
        cells[i].sources.clear();
      }
    }
    CellSupply supply(std::move(cells), {PageSlot::page(0), PageSlot::page(1)});
    FaceLayout l = layout(kTwoInARow);
    l.folded = c.folded;
    l.blanks_on_paper = c.on_paper;
    std::string out;
    auto face = write_sheet_content(out, std::nullopt, supply, l, CropMarkValues{});
    ASSERT_TRUE(face.has_value()) << face.error().render();
    std::vector<Rectangle> blocks;
    for (const CutBlock& block : face->cut_blocks) blocks.push_back(block_bounds(block));
    EXPECT_EQ(blocks, c.blocks);
  }
}

// Crop marks are switched on to show that they need a cell: a face without one has no content and
// no size.
TEST(SheetContent, NoCellWritesNothing) {
  CellSupply supply({}, {});
  std::string out;
  CropMarkValues marks;
  marks.crop_marks = true;
  auto face = write_sheet_content(out, std::nullopt, supply, layout(kTwoByTwo), marks);
  ASSERT_TRUE(face.has_value());
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(face->width, 0);
  EXPECT_TRUE(face->xobjects.empty());
}

// Marks are written after the last cell, so page content cannot paint over them.
TEST(SheetContent, MarksFollowTheCells) {
  CropMarkValues marks;
  marks.crop_marks = true;
  marks.line_length = 10;
  marks.line_distance = 2;
  marks.line_thickness = 0.5;
  marks.four_color_black = true;
  for (bool in_gutters : {false, true}) {
    SCOPED_TRACE(in_gutters);
    marks.marks_in_gutters = in_gutters;
    CellSupply supply = supply_of(2);
    std::string out;
    auto face = write_sheet_content(out, std::nullopt, supply,
                                    layout(kTwoInARow), marks);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->color_space, std::string_view("all"));
    const auto last_cell = out.rfind("/x2 Do\nQ\n");
    ASSERT_NE(last_cell, std::string::npos);
    // The text searched for is 9 characters long, so what follows it is the marks.
    const std::string after = out.substr(last_cell + 9);
    if (in_gutters) {
      // Marks in the gutters are clipped to the same area as their cell, which ends at 141 in the
      // middle of the gap, so they do not run into the neighbour.
      EXPECT_EQ(after.rfind("q\n-689 -174 830 1660 re W n\n0.5 w\n/all CS 1 SCN\n", 0), 0u)
          << after;
    } else {
      // The first mark starts at the distance 2 left of the cell's edge at 36 and is 10 long: from
      // 34 to 24.
      EXPECT_EQ(after.rfind("0.5 w\n/all CS 1 SCN\n34 556 m 24 556 l S\n", 0), 0u) << after;
    }
  }
}

TEST(SheetPage, Dictionary) {
  auto doc = corvel::pdf::new_document(1);
  ASSERT_TRUE(doc.has_value());
  CropMarkValues marks;
  marks.crop_marks = true;
  marks.four_color_black = true;
  SheetsState state;
  // A reference into the state, so that it shows the colour space once the first page has stored
  // it.
  const corvel::cos::Object& slot = state.color_space;
  std::vector<corvel::cos::Dictionary> pages;
  for (int i = 0; i < 2; ++i) {
    CellSupply supply = supply_of(4);
    std::string out;
    auto face = write_sheet_content(out, std::nullopt, supply, layout(kTwoByTwo), marks);
    ASSERT_TRUE(face.has_value());
    // The face is moved into the page, so whatever a test needs from it must be read before this
    // call.
    auto page = write_sheet_page(*doc, out, std::move(*face), 792, Rectangle{0, 0, 612, 792},
                                 SheetOffsets{36, 36, i == 1}, state);
    ASSERT_TRUE(page.has_value()) << page.error().render();
    pages.push_back(*page);
  }
  std::string first;
  ASSERT_TRUE(corvel::cos::Object(pages[0]).render_append(first, 1).has_value());
  // The trim box is the block of cells hung from the top margin: its top is 792 - 36 = 756, its
  // bottom 756 - 420 = 336, and it is 210 wide from 36.
  EXPECT_NE(first.find("/TrimBox[36 336 246 756]"), std::string::npos) << first;
  EXPECT_EQ(first.find("/Rotate"), std::string::npos);
  EXPECT_EQ(first.find("/Annots"), std::string::npos);
  EXPECT_NE(first.find("/ColorSpace<</all " + slot.as_ref()->to_string() + ">>"),
            std::string::npos)
      << first;
  std::string second;
  ASSERT_TRUE(corvel::cos::Object(pages[1]).render_append(second, 1).has_value());
  // The second page was written with the last offset value set, which shows as a rotation; the
  // first has no such key.
  EXPECT_NE(second.find("/Rotate 270"), std::string::npos);
  // Both pages name the same object, so the colour space is stored once for the whole run.
  EXPECT_NE(second.find("/all " + slot.as_ref()->to_string()), std::string::npos);
}

}  // namespace
}  // namespace ops
