// Geometry steps in a row, as the runner applies them: each step moves
// every indirect box, annotation and pattern of its pages again.
#include <gtest/gtest.h>

#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "runner/lib.h"
#include "support/geometry_pages.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;
using testing::PageDef;

// Pages whose TrimBox, link annotation and tiling pattern are indirect
// objects; the pages share the TrimBox and the pattern.
struct SharedPages {
  // Members initialize in declaration order, and the three ids below come from calls on this
  // object, so it has to stay first.
  corvel::testing::PageTreeFile file;
  std::uint32_t trim = file.add("[20 30 592 762]");
  std::uint32_t link =
      file.add("<< /Type /Annot /Subtype /Link /Rect [100 100 200 150] /Border [0 0 0] >>");
  std::uint32_t pattern = file.add(
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >> /Matrix [1 0 0 1 5 5] /Length 12 >>\nstream\n0 0 5 5 re "
      "f\nendstream");

  // Each copy of the page names the same three object numbers, the link included. A step therefore
  // meets one object through several pages and has to move it once, not once for each page that
  // refers to it.
  InputDoc doc(std::size_t pages) {
    const PageDef page{
        "/MediaBox [0 0 612 792] /TrimBox " + file.ref(trim) + " /Annots [" + file.ref(link) + "]",
        "/Pattern cs /P1 scn 0 0 300 300 re f", "/Pattern << /P1 " + file.ref(pattern) + " >>"};
    return testing::pages_doc(file, std::vector<PageDef>(pages, page));
  }
};

// Applies one step and hands its documents on to the next. A failed step is reported here and
// yields an empty vector, so a test must assert the size before it reads docs[0]. The error is
// rendered only when the expectation fails, which is the only time there is one.
std::vector<InputDoc> run(std::vector<InputDoc> docs, const OpValues& step) {
  // Made anew for each step, so nothing but the documents passes from one step to the next.
  StickerShapes shapes;
  auto done = run_step(
      step, std::move(docs), nullptr, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {});
  EXPECT_TRUE(done.has_value()) << done.error().render();
  return done ? std::move(*done) : std::vector<InputDoc>();
}

// Both overloads flatten in the order PDF writes the array, so a computed value can be compared
// directly with numbers read from the saved file.
std::vector<double> numbers(const Rectangle& r) { return {r.x0, r.y0, r.x1, r.y1}; }
std::vector<double> numbers(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// The size is asserted first because a missing or unreadable array would otherwise be indexed out
// of range. That assertion leaves only this helper; the calling test goes on to its next check.
void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// What the first page shows of its boxes, annotation and pattern, read by
// qpdf, followed from the page.
struct PageView {
  std::vector<double> media, trim, rect, pattern;
};
PageView view(const corvel::testing::QpdfJson& json, std::size_t page) {
  const auto dict = json.object(json.pages()[page]);
  PageView v;
  v.media = json.numbers(json.at(dict, "/MediaBox"));
  v.trim = json.numbers(json.at(dict, "/TrimBox"));
  v.rect = json.numbers(json.at(json.at(dict, "/Annots")[0], "/Rect"));
  // The lookup goes by the resource name, not by the pattern's original object number, so it still
  // finds the right pattern if a step has given the page a copy of its own.
  const auto patterns = json.at(json.at(dict, "/Resources"), "/Pattern");
  v.pattern = json.numbers(json.at(patterns, "/P1"));
  if (v.pattern.empty()) {
    // A stream: qpdf shows its dictionary under the reference.
    v.pattern = json.numbers(json.at(json.at(patterns, "/P1"), "/Matrix"));
  }
  return v;
}

TEST(GeometryChain, FlipTwiceRestoresEveryBoxRectAndPattern) {
  SharedPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(2));
  const OpValues flip = OpValues::make<StepKind::Flip>(FlipValues{""});
  docs = run(std::move(docs), flip);
  ASSERT_EQ(docs.size(), 1u);
  // Between the two: everything mirrored.
  auto link = docs[0].doc.get_object(corvel::cos::Id{fixture.link, 0});
  ASSERT_TRUE(link.has_value());
  // The flip negates x and adds no offset: 100..200 becomes -200..-100, with the smaller value
  // first again, and y stays. Both pages list this link, so moving it once per page would already
  // have put it back at 100..200 here.
  EXPECT_NE(link->fmt_display().find("/Rect[-200 100 -100 150]"), std::string::npos)
      << link->fmt_display();
  docs = run(std::move(docs), flip);
  ASSERT_EQ(docs.size(), 1u);
  // The offset 20, 30 is the lower left corner of the restored TrimBox. This comparison is exact,
  // without the tolerance used for the saved numbers.
  EXPECT_EQ(docs[0].manifest[0].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 20, 30}));
  const auto path = testing::saved(docs[0], "chain_flip");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  // Both pages are read, since a box or pattern moved an odd number of times shows up mirrored on
  // whichever page refers to it.
  for (std::size_t page : {0u, 1u}) {
    SCOPED_TRACE(page);
    const PageView v = view(json, page);
    expect_near(v.media, {0, 0, 612, 792});
    expect_near(v.trim, {20, 30, 592, 762});
    expect_near(v.rect, {100, 100, 200, 150});
    expect_near(v.pattern, {1, 0, 0, 1, 5, 5});
  }
}

TEST(GeometryChain, ResizeThenRotateMapsByBoth) {
  SharedPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(1));
  docs =
      run(std::move(docs), OpValues::make<StepKind::Resize>(ResizeValues{306, 396, false, "", 0}));
  docs = run(std::move(docs), OpValues::make<StepKind::Rotate>(RotateValues{45, ""}));
  ASSERT_EQ(docs.size(), 1u);
  // 306/612 and 396/792 are both 0.5, so the page scales evenly and needs no offset to centre it.
  const Matrix half{0.5, 0, 0, 0.5, 0, 0};
  const Matrix turn = Matrix::rotation(45);
  const auto path = testing::saved(docs[0], "chain_resize_rotate");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  const PageView v = view(json, 0);
  expect_near(v.media, numbers(Rectangle{0, 0, 306, 396}.transform(turn)));
  // The steps are applied in the order they ran: the trim first halves to [10 15 296 381], and
  // that box is then turned.
  expect_near(v.trim, numbers(Rectangle{20, 30, 592, 762}.transform(half).transform(turn)));
  expect_near(v.rect, numbers(Rectangle{100, 100, 200, 150}.transform(half).transform(turn)));
  // The pattern's own matrix is innermost and the latest step outermost. Halving turns its offset
  // 5, 5 into 2.5, 2.5 before the rotation acts on it.
  expect_near(v.pattern,
              numbers(Matrix::concat(turn, Matrix::concat(half, Matrix{1, 0, 0, 1, 5, 5}))));
}

// Pages that share a TrimBox and get different matrices each end with
// their own box.
TEST(GeometryChain, SharedBoxFollowsEachPagesOwnNudge) {
  SharedPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(2));
  NudgeValues nudges{{Nudge{NudgeTranslate{10, 0}, "1"}, Nudge{NudgeTranslate{0, 20}, "2"}}};
  docs = run(std::move(docs), OpValues::make<StepKind::Nudge>(nudges));
  docs = run(std::move(docs), OpValues::make<StepKind::Nudge>(nudges));
  ASSERT_EQ(docs.size(), 1u);
  const auto path = testing::saved(docs[0], "chain_nudge_shared");
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  // Two rounds of the same nudges add up: page 1 moves 20 in x, so 20..592 becomes 40..612, and
  // page 2 moves 40 in y, so 30..762 becomes 70..802. If the box were still shared, one page would
  // show the other's shift as well.
  expect_near(view(json, 0).trim, {40, 30, 612, 762});
  expect_near(view(json, 1).trim, {20, 70, 592, 802});
  expect_near(view(json, 0).rect, {120, 100, 220, 150});
  expect_near(view(json, 1).rect, {100, 140, 200, 190});
  // A nudge moves what lies on the page but not the MediaBox, whereas resize and rotate change
  // that too.
  expect_near(view(json, 0).media, {0, 0, 612, 792});
}

}  // namespace
}  // namespace ops
