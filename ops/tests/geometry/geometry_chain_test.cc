// Geometry steps in a row, as the runner applies them: each step moves
// every indirect box, annotation and pattern of its pages again.
#include <gtest/gtest.h>

#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "runner/step_runner.h"
#include "support/geometry_pages.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

std::vector<InputDoc> run(std::vector<InputDoc> docs, const OpValues& step) {
  StickerShapes shapes;
  auto done = run_step(
      step, std::move(docs), nullptr, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {});
  EXPECT_TRUE(done.has_value()) << done.error().render();
  return done ? std::move(*done) : std::vector<InputDoc>();
}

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
  EXPECT_NE(link->fmt_display().find("/Rect[-200 100 -100 150]"), std::string::npos)
      << link->fmt_display();
  docs = run(std::move(docs), flip);
  ASSERT_EQ(docs.size(), 1u);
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
  testing::expect_near(
      v.pattern, numbers(Matrix::concat(turn, Matrix::concat(half, Matrix{1, 0, 0, 1, 5, 5}))));
}

// Pages that share a TrimBox and get different matrices each end with
// their own box.
TEST(GeometryChain, SharedBoxFollowsEachPagesOwnNudge) {
  testing::SharedObjectPages fixture;
  std::vector<InputDoc> docs;
  docs.push_back(fixture.doc(2));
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

}  // namespace
}  // namespace ops
