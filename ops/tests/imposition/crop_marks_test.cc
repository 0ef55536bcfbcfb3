/*
 * Compares the PDF drawing operators that write_crop_marks puts into a string with text worked out
 * by hand. Most tests share one cell, 100 x 50 at (10, 10), and one set of lengths, so the same
 * expected lines serve while colour, white border, centre targets or cut blocks vary. The others
 * count segments for neighbouring cells and check that unusable numbers come back as an error.
 */
#include "imposition/crop_marks.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ops {
namespace {

using corvel::cos::Name;
using corvel::pdf::Rectangle;

CropMarkValues marks(bool center = false, bool white = false, double thickness = 0.25) {
  CropMarkValues v;
  v.crop_marks = true;
  v.center_marks = center;
  v.line_length = 20;
  v.line_distance = 5;
  v.line_thickness = thickness;
  v.white_border = white;
  return v;
}

// With distance 5 and length 20 around the cell (10, 10, 110, 60), left marks run from 10 - 5 = 5
// to 5 - 20 = -15 and right marks from 115 to 135. The two horizontal edges come first, each left
// then right, then the two vertical edges, each below then above.
const char* const kOneCellLines =
    "5 10 m -15 10 l S\n"
    "115 10 m 135 10 l S\n"
    "5 60 m -15 60 l S\n"
    "115 60 m 135 60 l S\n"
    "10 5 m 10 -15 l S\n"
    "10 65 m 10 85 l S\n"
    "110 5 m 110 -15 l S\n"
    "110 65 m 110 85 l S\n";

std::string write(std::vector<Rectangle> cells, const CropMarkValues& v, Rectangle area,
                  const char* color = "") {
  std::string out;
  const auto written =
      write_crop_marks(cells, v, area, MarkClearance{}, Name::from_bytes(color), out);
  EXPECT_TRUE(written.has_value()) << written.error().render();
  return out;
}

TEST(CropMarks, OneCellGolden) {
  const Rectangle cell{10, 10, 110, 60};
  EXPECT_EQ(write({cell}, marks(), cell), std::string("0.25 w\n0 0 0 1 K\n") + kOneCellLines);
}

TEST(CropMarks, CentreMarksFollowTheLines) {
  const Rectangle cell{10, 10, 110, 60};
  const std::string out = write({cell}, marks(true), cell);
  const std::string prefix = std::string("0.25 w\n0 0 0 1 K\n") + kOneCellLines;
  ASSERT_EQ(out.substr(0, prefix.size()), prefix);
  // Targets of half-size 10 right, left, below and above, in that order:
  // each starts with its vertical line from (x, y + 10).
  std::vector<std::string> starts;
  // The loop steps from target to target: it keeps the text before the first " m ", then skips
  // past the first stroke that follows a curve.
  std::size_t at = prefix.size();
  while (at < out.size()) {
    const std::size_t end = out.find(" l S\n", at);
    starts.push_back(out.substr(at, out.find(" m ", at) - at));
    at = out.find("S\n", out.find(" c\n", end)) + 2;
  }
  // The right target's centre lies 5 + 20 / 2 = 15 beyond the edge, at (125, 35), so its line
  // starts at y = 45; below, the centre is (60, -5) and the start y = 5.
  EXPECT_EQ(starts, (std::vector<std::string>{"125 45", "-5 45", "60 5", "60 85"}));
}

TEST(CropMarks, SettingsAndColour) {
  const Rectangle cell{10, 10, 110, 60};
  struct Case {
    const char* what;
    CropMarkValues values;
    const char* color;
    std::vector<Rectangle> cells;
    std::string expected;
  };
  // Switched off wins over the other settings: the output stays empty, without even the width
  // line.
  CropMarkValues off = marks();
  off.crop_marks = false;
  off.four_color_black = true;
  // With a white border the lines are stroked twice, first in white at three times the width (0.5
  // gives 1.5), then in the real colour, which the wider white would cover if the order were
  // reversed.
  const Case cases[] = {
      {"off writes nothing", off, "all", {cell}, ""},
      {"no cells: width and colour only", marks(), "", {}, "0.25 w\n0 0 0 1 K\n"},
      {"registration colour", marks(), "all", {}, "0.25 w\n/all CS 1 SCN\n"},
      {"escaped name", marks(), "a b", {}, "0.25 w\n/a#20b CS 1 SCN\n"},
      {"white border under the marks",
       marks(false, true, 0.5),
       "",
       {cell},
       std::string("1.5 w\n1 G\n") + kOneCellLines + "0.5 w\n0 0 0 1 K\n" + kOneCellLines},
      {"three times 0.1 keeps its 64-bit digits",
       marks(false, true, 0.1),
       "",
       {},
       "0.30000000000000004 w\n1 G\n0.1 w\n0 0 0 1 K\n"},
      {"equal cells give one set of marks",
       marks(),
       "",
       {cell, cell},
       std::string("0.25 w\n0 0 0 1 K\n") + kOneCellLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(write(c.cells, c.values, cell, c.color), c.expected);
  }
}

// Two cells in one row of different widths: one row pair, two column
// pairs; an edge shared by two pairs is drawn for each; edges equal in
// single precision collapse.
TEST(CropMarks, EdgePairs) {
  const Rectangle a{0, 0, 100, 50};
  const Rectangle b{100, 0, 130, 50};
  // 100.000000001 rounds to 100 in single precision; kept as a separate edge it would add a third
  // column pair and four more segments.
  const Rectangle a_again{0, 0, 100.000000001, 50};
  const std::string out = write({b, a, a_again}, marks(), a.union_with(b));
  // Row pair (0, 50): 4 horizontal segments; column pairs (0, 100) and
  // (100, 130): 8 vertical segments.
  std::size_t segments = 0;
  for (std::size_t at = out.find(" l S\n"); at != std::string::npos;
       at = out.find(" l S\n", at + 1)) {
    ++segments;
  }
  EXPECT_EQ(segments, 12u);
  // x = 100 comes twice in a row, as the right edge of the first pair and the left edge of the
  // second.
  EXPECT_NE(out.find("0 -5 m 0 -25 l S\n0 55 m 0 75 l S\n100 -5 m 100 -25 l S\n"
                     "100 55 m 100 75 l S\n100 -5 m 100 -25 l S\n"),
            std::string::npos)
      << out;
}

// The marks of one cell beside cut blocks: a line is cut short where it
// enters a block and goes on past it, a line along a block's edge (the
// cut line it continues) stays, and a centre target that would reach into
// a block is left out.
TEST(CropMarks, NoMarkInsideABlock) {
  const Rectangle cell{10, 10, 110, 60};
  const auto clear_of = [&cell](std::vector<Rectangle> blocks, bool center = false) {
    std::string out;
    const std::vector<Rectangle> cells{cell};
    const auto written = write_crop_marks(
        cells, marks(center), cell, MarkClearance(std::move(blocks)), Name::from_bytes(""), out);
    EXPECT_TRUE(written.has_value());
    return out;
  };
  const std::string head = "0.25 w\n0 0 0 1 K\n";
  struct Case {
    const char* what;
    std::vector<Rectangle> blocks;
    std::string lines;
  };
  // The right-hand marks run from x = 115 to 135, so a block from 120 on leaves 115 to 120, and
  // one from 120 to 125 also leaves 125 to 135. The upward marks run from y = 65 to 85 and stop at
  // a block that begins at 70.
  const Case cases[] = {
      {"the cell's own block", {cell}, kOneCellLines},
      {"a block across the right-hand marks",
       {{120, 0, 200, 100}},
       "5 10 m -15 10 l S\n115 10 m 120 10 l S\n5 60 m -15 60 l S\n115 60 m 120 60 l S\n"
       "10 5 m 10 -15 l S\n10 65 m 10 85 l S\n110 5 m 110 -15 l S\n110 65 m 110 85 l S\n"},
      {"a narrow block splits them",
       {{120, 0, 125, 100}},
       "5 10 m -15 10 l S\n115 10 m 120 10 l S\n125 10 m 135 10 l S\n5 60 m -15 60 l S\n"
       "115 60 m 120 60 l S\n125 60 m 135 60 l S\n"
       "10 5 m 10 -15 l S\n10 65 m 10 85 l S\n110 5 m 110 -15 l S\n110 65 m 110 85 l S\n"},
      {"a block over the marks above and to the left: they end at its edge",
       {{-30, 70, 200, 100}, {-30, -30, -10, 100}},
       "5 10 m -10 10 l S\n115 10 m 135 10 l S\n5 60 m -10 60 l S\n115 60 m 135 60 l S\n"
       "10 5 m 10 -15 l S\n10 65 m 10 70 l S\n110 5 m 110 -15 l S\n110 65 m 110 70 l S\n"},
      {"a block whose edges the marks run along",
       {{115, 10, 140, 60}, {110, -30, 140, 5}},
       kOneCellLines},
      {"blocks that hold whole marks",
       {{-20, -20, 130, 5}, {-20, 5, 5, 80}},
       "115 10 m 135 10 l S\n115 60 m 135 60 l S\n10 65 m 10 85 l S\n110 65 m 110 85 l S\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clear_of(c.blocks), head + c.lines);
  }
  // Targets right, left, below and above; a block beside the cell on the
  // right, reaching into the right target only.
  const std::string all = clear_of({}, true);
  // The right target covers x 115 to 135 and y 25 to 45, so this block cuts into it, while the
  // right-hand lines at y = 10 and 60 pass clear.
  const std::string without_right = clear_of({{128, 30, 200, 40}}, true);
  const std::size_t lines_end = head.size() + std::string(kOneCellLines).size();
  ASSERT_GT(all.size(), without_right.size());
  EXPECT_EQ(without_right.substr(0, lines_end), all.substr(0, lines_end));
  EXPECT_EQ(without_right.find("125 45 m"), std::string::npos) << without_right;
  // From the left target on, the text must match to the end: the other three targets stay.
  EXPECT_EQ(all.substr(all.find("-5 45 m")), without_right.substr(lines_end)) << without_right;
}

TEST(CropMarks, NonFiniteSettingsAreErrors) {
  const Rectangle cell{10, 10, 110, 60};
  CropMarkValues thick = marks();
  thick.line_thickness = std::numeric_limits<double>::quiet_NaN();
  CropMarkValues far = marks();
  // Finite as a double, but beyond the single-precision range of about 3.4e38.
  far.line_length = 1e300;
  for (const CropMarkValues& v : {thick, far}) {
    std::string out;
    const std::vector<Rectangle> cells{cell};
    const auto written =
        write_crop_marks(cells, v, cell, MarkClearance{}, Name::from_bytes(""), out);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), corvel::ErrorKind::InvalidInput);
  }
}

}  // namespace
}  // namespace ops
