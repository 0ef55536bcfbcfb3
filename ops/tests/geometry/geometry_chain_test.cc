// Geometry steps in a row, as the runner applies them: each step moves
// every indirect box, annotation and pattern of its pages again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "runner/step_runner.h"
#include "steps/steps_file.h"
#include "support/geometry_pages.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

// Applies one step through run_step and hands back the documents it returns. A failed step is
// recorded as a test failure and gives an empty vector, so callers must check the size before they
// use docs[0]. The id maker passed in returns a run of the letter a, which makes ids the same on
// each run.
std::vector<InputDoc> run(std::vector<InputDoc> docs, const OpValues& step) {
  StickerShapes shapes;
  auto done = run_step(
      step, std::move(docs), nullptr, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {});
  EXPECT_TRUE(done.has_value()) << done.error().render();
  return done ? std::move(*done) : std::vector<InputDoc>();
}

// These two overloads turn boxes and matrices into the number lists that expect_near compares.
std::vector<double> numbers(const Rectangle& r) { return {r.x0, r.y0, r.x1, r.y1}; }
std::vector<double> numbers(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

TEST(GeometryChain, FlipTwiceRestoresEveryBoxRectAndPattern) {
  testing::SharedObjectPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(2));
  const OpValues flip = OpValues::make<StepKind::Flip>(FlipValues{""});
  docs = run(std::move(docs), flip);
  ASSERT_EQ(docs.size(), 1u);
  // Between the two: everything mirrored.
  auto link = docs[0].doc.get_object(corvel::cos::Id{fixture.link, 0});
  ASSERT_TRUE(link.has_value());
  // The state between the flips has to be checked too: an object mapped twice within one step
  // would already be back at 100..200 here, and the end result alone could not tell.
  EXPECT_NE(link->fmt_display().find("/Rect[-200 100 -100 150]"), std::string::npos)
      << link->fmt_display();
  docs = run(std::move(docs), flip);
  ASSERT_EQ(docs.size(), 1u);
  // The block's origin is the TrimBox corner (20, 30). The first flip makes the matrix -1 0 0 1
  // -20 30, the second brings it back exactly.
  EXPECT_EQ(docs[0].manifest[0].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 20, 30}));
  const auto path = testing::saved(docs[0], "chain_flip");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  for (std::size_t page : {0u, 1u}) {
    SCOPED_TRACE(page);
    const testing::PageView v = testing::page_view(json, page);
    testing::expect_near(v.media, {0, 0, 612, 792});
    testing::expect_near(v.trim, {20, 30, 592, 762});
    testing::expect_near(v.rect, {100, 100, 200, 150});
    testing::expect_near(v.pattern, {1, 0, 0, 1, 5, 5});
  }
}

TEST(GeometryChain, ResizeThenRotateMapsByBoth) {
  testing::SharedObjectPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(1));
  // Half of 612 x 792 both ways, with no bleed, so the resize is a plain scale by 0.5. The TrimBox
  // 20 30 592 762 becomes 10 15 296 381 before the turn.
  docs =
      run(std::move(docs), OpValues::make<StepKind::Resize>(ResizeValues{306, 396, false, "", 0}));
  docs = run(std::move(docs), OpValues::make<StepKind::Rotate>(RotateValues{45, ""}));
  ASSERT_EQ(docs.size(), 1u);
  const Matrix half{0.5, 0, 0, 0.5, 0, 0};
  const Matrix turn = Matrix::rotation(45);
  const auto path = testing::saved(docs[0], "chain_resize_rotate");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  const testing::PageView v = testing::page_view(json, 0);
  testing::expect_near(v.media, numbers(Rectangle{0, 0, 306, 396}.transform(turn)));
  testing::expect_near(v.trim,
                       numbers(Rectangle{20, 30, 592, 762}.transform(half).transform(turn)));
  testing::expect_near(v.rect,
                       numbers(Rectangle{100, 100, 200, 150}.transform(half).transform(turn)));
  // The inner matrix applies first: the pattern's offset of 5, 5 is halved to 2.5, 2.5 and then
  // turned. Swapping the arguments of concat would give another offset.
  testing::expect_near(
      v.pattern, numbers(Matrix::concat(turn, Matrix::concat(half, Matrix{1, 0, 0, 1, 5, 5}))));
}

// Pages that share a TrimBox and get different matrices each end with
// their own box.
TEST(GeometryChain, SharedBoxFollowsEachPagesOwnNudge) {
  testing::SharedObjectPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(2));
  // Page 1 moves right by 10 and page 2 up by 20, each twice. The trim 20 30 592 762 must end as
  // 40 30 612 762 on page 1 and 20 70 592 802 on page 2; a matrix leaking from one page to the
  // other would show up in both axes. The second run starts from whatever objects the first one
  // left. The MediaBox does not move, and the trim may reach past it.
  NudgeValues nudges{{Nudge{NudgeTranslate{10, 0}, "1"}, Nudge{NudgeTranslate{0, 20}, "2"}}};
  docs = run(std::move(docs), OpValues::make<StepKind::Nudge>(nudges));
  docs = run(std::move(docs), OpValues::make<StepKind::Nudge>(nudges));
  ASSERT_EQ(docs.size(), 1u);
  const auto path = testing::saved(docs[0], "chain_nudge_shared");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  testing::expect_near(testing::page_view(json, 0).trim, {40, 30, 612, 762});
  testing::expect_near(testing::page_view(json, 1).trim, {20, 70, 592, 802});
  testing::expect_near(testing::page_view(json, 0).rect, {120, 100, 220, 150});
  testing::expect_near(testing::page_view(json, 1).rect, {100, 140, 200, 190});
  testing::expect_near(testing::page_view(json, 0).media, {0, 0, 612, 792});
}

// A page's block lies where its trim is drawn after every step that moves
// the artwork, turned ones included: the page paints its MediaBox green and
// its TrimBox red, and rendered, every pixel inside the block (2 points in
// from its edges) is red and none outside it (2 points out) is.
TEST(GeometryChain, BlocksStayOnTheDrawnTrim) {
  const std::string resize_even =
      R"({"kind": "Resize", "paperWidth": 500, "paperHeight": 600, "preserveAspectRatio": true,
          "pageRange": ""})";
  const std::string resize_stretched =
      R"({"kind": "Resize", "paperWidth": 500, "paperHeight": 600, "preserveAspectRatio": false,
          "pageRange": ""})";
  const auto nudge = [](const std::string& action) {
    return R"({"kind": "Nudge", "nudges": [{"action": )" + action + R"(, "pageRange": ""}]})";
  };
  const std::string rotate_30 = R"({"kind": "Rotate", "degrees": 30, "pageRange": ""})";
  // The braced list needs one element type, so the bare Flip literal is wrapped in std::string.
  // Each entry is the inside of a JSON array, which lets the joined entry run two steps in order.
  for (const std::string& steps : {
           resize_even,
           resize_stretched,
           rotate_30,
           resize_even + ", " + rotate_30,
           std::string(R"({"kind": "Flip", "pageRange": ""})"),
           nudge(R"({"kind": "translate", "x": 40, "y": -50})"),
           // Turned a little: the trim still lies on the page.
           nudge(R"({"kind": "rotate", "degrees": 2})"),
       }) {
    SCOPED_TRACE(steps);
    auto values = read_steps_list("[" + steps + "]");
    ASSERT_TRUE(values.has_value()) << values.error().message();
    std::vector<InputDoc> docs;
    docs.push_back(testing::pages_doc({testing::PageDef{
        "/MediaBox [0 0 595 842] /TrimBox [20 20 575 822]",
        "0 1 0 rg 0 0 595 842 re f 1 0 0 rg 20 20 555 802 re f"}}));
    for (const OpValues& step : *values) docs = run(std::move(docs), step);
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_EQ(docs[0].manifest[0].cut_blocks.size(), 1u);
    const CutBlock block = docs[0].manifest[0].cut_blocks[0];
    // The block's matrix maps its own coordinates, 0 to width and 0 to height, onto the page. The
    // inverse takes a page point back there, so that the test for a turned block is a plain range
    // check.
    auto back = block.trf.inverse();
    ASSERT_TRUE(back.has_value());
    const auto path = testing::saved(docs[0], "chain_blocks_on_trim");
    // Steps may move the page's origin: after the flip the MediaBox starts at x = -595. Pixel
    // positions therefore need its lower left corner added to become page coordinates.
    const std::vector<double> media = testing::pdfinfo_box(path, 1, "MediaBox");
    ASSERT_EQ(media.size(), 4u);
    const testing::GrayPage page = testing::render_gray(path);
    ASSERT_GT(page.width, 0);
    int red_in = 0;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        // The block's own coordinates of the pixel's centre.
        const double px = media[0] + x + 0.5;
        // The rendering has one pixel per point and at() counts rows from the bottom, so y grows
        // as in page space.
        const double py = media[1] + y + 0.5;
        const double u = back->map_x(px, py);
        const double v = back->map_y(px, py);
        // A positive margin widens the block, a negative one narrows it.
        const auto within = [&](double by) {
          return u > -by && v > -by && u < block.size.width + by && v < block.size.height + by;
        };
        // pdftoppm's grey of pure red; green is near 150, white 255.
        const bool red = std::abs(page.at(x, y) - 76) < 20;
        // Pixels within 2 points of an edge on either side are not judged, because smoothing and
        // rounded box numbers can blur the border there.
        const bool fault = (within(-2) && !red) || (!within(2) && red);
        if (within(-2) && red) ++red_in;
        // The increment runs only for a fault, so wrong counts them all while first keeps just the
        // earliest.
        if (fault && wrong++ == 0) {
          first = "(" + std::to_string(px) + ", " + std::to_string(py) + ") grey " +
                  std::to_string(page.at(x, y));
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    // Without this the test could pass with a block that is tiny or lies off the page, as no pixel
    // would then be inside it.
    EXPECT_GT(red_in, 10000);
  }
}

}  // namespace
}  // namespace ops
