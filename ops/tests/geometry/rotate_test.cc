#include "geometry/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "support/geometry_pages.h"
#include "support/labelled_book.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;
using testing::PageDef;
using testing::pages_doc;
using testing::saved;

RotateValues rotation(double degrees, std::string range = "") {
  return {degrees, std::move(range)};
}

// Quarter turns write the page's own /Rotate (stored value plus degrees,
// modulo 360, sign kept) and leave content and manifest alone.
TEST(Rotate, QuarterTurnsWriteRotateOnly) {
  struct Case {
    std::string parent;  // inherited entries
    std::string own;     // the page's own /Rotate
    double degrees;
    double stored;  // the page's own /Rotate afterwards
    int shown;      // as pdfinfo reports it
  };
  for (const Case& c : {
           Case{"/Rotate 270", "", 90, 0, 0},
           Case{"", "", -90, -90, 270},
           Case{"", "", 450, 90, 90},
           Case{"", "/Rotate 90", 180, 270, 270},
           Case{"", "/Rotate -90", -90, -180, 180},
           Case{"", "/Rotate 90", -90, 0, 0},
           Case{"/Rotate (bad)", "", 90, 90, 90},
       }) {
    SCOPED_TRACE(c.parent + c.own + " + " + std::to_string(c.degrees));
    InputDoc input = pages_doc({PageDef{"/MediaBox [0 0 612 792] " + c.own}}, c.parent);
    const auto manifest = input.manifest;
    const std::string content = testing::page_content(input.doc, 0);
    auto turned = rotate_pages(std::move(input), rotation(c.degrees));
    ASSERT_TRUE(turned.has_value()) << turned.error().render();
    EXPECT_EQ(turned->manifest, manifest);
    EXPECT_EQ(testing::page_content(turned->doc, 0), content);
    const auto path = saved(*turned, "rotate_quarter");
    corvel::testing::QpdfJson json(path);
    ASSERT_TRUE(json.ok());
    const auto page = json.object(json.pages()[0]);
    EXPECT_EQ(json.at(page, "/Rotate").get<double>(), c.stored);
    EXPECT_EQ(json.at(page, "/MediaBox"), nlohmann::json({0, 0, 612, 792}));
    EXPECT_EQ(testing::page_rotations(path, 1), std::vector<int>{c.shown});
  }
}

// A whole number of turns hands the document back unread: no encryption
// test, no range parse, nothing changed.
TEST(Rotate, WholeTurnsReturnTheDocumentUntouched) {
  for (double degrees : {0.0, 360.0, -360.0, 720.0}) {
    SCOPED_TRACE(degrees);
    auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
    auto back = rotate_pages(InputDoc{std::move(locked), {}}, rotation(degrees, "1 foo"));
    ASSERT_TRUE(back.has_value()) << back.error().render();
    EXPECT_FALSE(back->doc.is_modified());
  }
}

TEST(Rotate, Refusals) {
  auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
  auto refused = rotate_pages(InputDoc{std::move(locked), {}}, rotation(90));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");

  auto bad_range = rotate_pages(pages_doc({PageDef{}}), rotation(45, "1 foo"));
  ASSERT_FALSE(bad_range.has_value());
  EXPECT_EQ(bad_range.error().render(), "I'm confused here:\n1 foo\n  ^");

  auto endless = rotate_pages(pages_doc({PageDef{}}), rotation(INFINITY));
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error().render(), "Rotate needs a finite number of degrees, not inf");

  // A turned page needs its manifest entry to move its cut blocks.
  InputDoc bare = pages_doc({PageDef{}, PageDef{}});
  bare.manifest.resize(1);
  auto missing = rotate_pages(std::move(bare), rotation(45));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 1");
}

// Any other angle turns the content about the origin; the boxes become the
// bounding boxes of the turned boxes and the cut blocks turn with it.
TEST(Rotate, FortyFiveDegreesTurnsContentBoxesAndCutBlocks) {
  InputDoc input = pages_doc(
      {PageDef{"/MediaBox [0 0 612 792] /TrimBox [36 36 576 756] /Rotate 90"}, PageDef{}});
  const auto untouched = input.manifest[1];
  auto turned = rotate_pages(std::move(input), rotation(45, "1, 1, x"));
  ASSERT_TRUE(turned.has_value()) << turned.error().render();
  EXPECT_EQ(testing::page_content(turned->doc, 0),
            "0.70710677 -0.70710677 0.70710677 0.70710677 0 0 cm\n0 0 612 792 re W n\n"
            "0 0 0 rg 0 0 50 50 re f");
  const Matrix r = Matrix::rotation(45);
  EXPECT_EQ(turned->manifest[0].cut_blocks,
            (std::vector<CutBlock>{
                {{540, 720}, Matrix::concat(r, {1, 0, 0, 1, 36, 36})}}));
  EXPECT_EQ(turned->manifest[1], untouched);
  EXPECT_FLOAT_EQ(static_cast<float>(turned->manifest[0].cut_blocks[0].trf.a), 0.70710677f);

  const auto path = saved(*turned, "rotate_45");
  const Rectangle media = Rectangle{0, 0, 612, 792}.transform(r);
  const Rectangle trim = Rectangle{36, 36, 576, 756}.transform(r);
  // pdfinfo prints two decimals.
  const auto near = [](const std::vector<double>& got, const Rectangle& want) {
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], want.x0, 0.006);
    EXPECT_NEAR(got[1], want.y0, 0.006);
    EXPECT_NEAR(got[2], want.x1, 0.006);
    EXPECT_NEAR(got[3], want.y1, 0.006);
  };
  near(testing::pdfinfo_box(path, 1, "MediaBox"), media);
  near(testing::pdfinfo_box(path, 1, "TrimBox"), trim);
  EXPECT_EQ(testing::page_rotations(path, 2), (std::vector<int>{90, 0}));
  EXPECT_EQ(testing::pdfinfo_box(path, 2, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
}

// A huge whole number of degrees turns by its remainder modulo 360, as
// exactly as the remainder itself: 1e17 degrees is 280.
TEST(Rotate, HugeWholeAnglesTurnByTheirRemainder) {
  for (const auto& [degrees, remainder] :
       std::vector<std::pair<double, double>>{{1e17, 280}, {-1e17, -280}, {3600045, 45}}) {
    SCOPED_TRACE(degrees);
    const auto turned_by = [](double by) {
      auto turned = rotate_pages(pages_doc({PageDef{"/MediaBox [0 0 612 792]"}}), rotation(by));
      EXPECT_TRUE(turned.has_value()) << turned.error().render();
      return turned;
    };
    auto huge = turned_by(degrees);
    auto small = turned_by(remainder);
    ASSERT_TRUE(huge.has_value() && small.has_value());
    EXPECT_EQ(testing::page_content(huge->doc, 0), testing::page_content(small->doc, 0));
    EXPECT_EQ(huge->manifest, small->manifest);
    EXPECT_EQ(testing::pdfinfo_box(saved(*huge, "rotate_huge"), 1, "MediaBox"),
              testing::pdfinfo_box(saved(*small, "rotate_small"), 1, "MediaBox"));
  }
}

}  // namespace
}  // namespace ops
