/*
 * Tests resize_pages, which fits the shown page to a given paper size plus bleed and writes the
 * result upright, with /Rotate 0. Stretching scales each axis on its own; keeping the aspect ratio
 * uses the smaller scale and centres the content. Boxes, content, annotations and cut blocks have
 * to follow together, so the tests compare the manifest with what qpdf, pdfinfo and a rendering
 * read from the saved file. The input is moved into the call, so each run builds its own document.
 */
#include "geometry/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "logging/log.h"
#include "support/pdf_builder.h"
#include "support/geometry_pages.h"
#include "support/labelled_book.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using testing::PageDef;
using testing::pages_doc;
using testing::saved;

// Takes the bleed and the aspect flag in another order than ResizeValues holds them: there the
// flag and the range come before the bleed. The empty default range takes in every page of the
// documents used here.
ResizeValues paper(double w, double h, double bleed = 0, bool preserve = false,
                   std::string range = "") {
  return ResizeValues{w, h, preserve, std::move(range), bleed};
}

// The offsets e and f get a looser tolerance than the scale terms, because they are in points and
// run into the hundreds, where rounding errors are larger.
void expect_trf_near(const BlockTrf& got, const BlockTrf& want) {
  EXPECT_NEAR(got.a, want.a, 1e-12);
  EXPECT_NEAR(got.b, want.b, 1e-12);
  EXPECT_NEAR(got.c, want.c, 1e-12);
  EXPECT_NEAR(got.d, want.d, 1e-12);
  EXPECT_NEAR(got.e, want.e, 1e-9);
  EXPECT_NEAR(got.f, want.f, 1e-9);
}

// The boxes, /Rotate and cut blocks a resized page ends with, as qpdf and
// pdfinfo read them.
TEST(Resize, BoxesRotateAndCutBlocks) {
  // One page, the values to resize it by, and what must come out. The block's size is in its own
  // coordinates and its matrix places it on the new page, so a stretched block keeps 612 x 792 and
  // carries the scale in the matrix.
  struct Case {
    std::string name;
    std::string page;
    ResizeValues values;
    std::vector<double> media;
    std::optional<std::vector<double>> trim;  // none: the page has no TrimBox
    CutBlock block;
  };
  // The scales of the two axes, about 0.972 and 1.063. The even case uses the smaller one for
  // both: 792 * sx is 770, which leaves (842 - 770) / 2 = 36 points below and above.
  const double sx = 595.0 / 612;
  const double sy = 842.0 / 792;
  // In the upright case the matrix 0 -1 1 0 0 612 sends (x, y) to (y, 612 - x), so the corner
  // (612, 792) lands on (792, 0). A bleed of 9 gives 595 + 18 by 842 + 18, and the cut block
  // becomes the paper itself, set in by 9 with no scale, whatever the page's turn was. A bleed of
  // -5 still takes 10 off both sides of the paper.
  for (const Case& c : {
           Case{"stretched",
                "/MediaBox [0 0 612 792]",
                paper(595, 842),
                {0, 0, 595, 842},
                std::nullopt,
                {{612, 792}, {sx, 0, 0, sy, 0, 0}}},
           // The outer boxes follow the stretch; the content, and the cut
           // blocks with it, are scaled evenly and centred.
           Case{"even",
                "/MediaBox [0 0 612 792]",
                paper(595, 842, 0, true),
                {0, 0, 595, 842},
                std::nullopt,
                {{612, 792}, {sx, 0, 0, sx, 0, (842 - 792 * sx) / 2}}},
           Case{"upright",
                "/MediaBox [0 0 612 792] /Rotate 90",
                paper(792, 612),
                {0, 0, 792, 612},
                std::nullopt,
                {{612, 792}, {0, -1, 1, 0, 0, 612}}},
           Case{"bleed",
                "/MediaBox [0 0 612 792]",
                paper(595, 842, 9),
                {0, 0, 613, 860},
                std::vector<double>{9, 9, 604, 851},
                {{595, 842}, {1, 0, 0, 1, 9, 9}}},
           Case{"bleed turned",
                "/MediaBox [0 0 612 792] /Rotate 270",
                paper(595, 842, 9),
                {0, 0, 613, 860},
                std::vector<double>{9, 9, 604, 851},
                {{595, 842}, {1, 0, 0, 1, 9, 9}}},
           // A negative bleed is no bleed: no TrimBox, the cut blocks move.
           Case{"negative bleed",
                "/MediaBox [0 0 612 792]",
                paper(595, 842, -5),
                {0, 0, 585, 832},
                std::nullopt,
                {{612, 792}, {585.0 / 612, 0, 0, 832.0 / 792, 0, 0}}},
       }) {
    SCOPED_TRACE(c.name);
    auto resized = resize_pages(pages_doc({PageDef{c.page}}), c.values);
    ASSERT_TRUE(resized.has_value()) << resized.error().render();
    ASSERT_EQ(resized->manifest[0].cut_blocks.size(), 1u);
    const CutBlock& block = resized->manifest[0].cut_blocks[0];
    // A turned page's boxes pass through its page matrix and back, which
    // may leave the last binary digit of a coordinate off.
    EXPECT_NEAR(block.size.width, c.block.size.width, 1e-9);
    EXPECT_NEAR(block.size.height, c.block.size.height, 1e-9);
    expect_trf_near(block.trf, c.block.trf);
    const auto path = saved(*resized, "resize_boxes");
    corvel::testing::QpdfJson json(path);
    ASSERT_TRUE(json.ok());
    const auto page = json.object(json.pages()[0]);
    // The entry must be there even when the page had none before, as a missing one would read as
    // null and not equal 0. A page's own value also overrides one it would inherit.
    EXPECT_EQ(json.at(page, "/Rotate"), 0);
    testing::expect_near(json.numbers(json.at(page, "/MediaBox")), c.media);
    if (c.trim) {
      testing::expect_near(json.numbers(json.at(page, "/TrimBox")), *c.trim);
      EXPECT_EQ(testing::pdfinfo_box(path, 1, "TrimBox"), *c.trim);
    } else {
      EXPECT_TRUE(json.at(page, "/TrimBox").is_null());
    }
    // Exact comparison works here because the expected boxes are whole numbers, which pdfinfo's
    // rounded output shows in full.
    EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), c.media);
  }
}

// Stretched, the content reaches every edge of the new paper; scaled
// evenly, 612 x 792 in 595 x 842 leaves 36-point bands above and below.
TEST(Resize, PixelsStretchedAndEven) {
  const PageDef black{"/MediaBox [0 0 612 792]", "0 0 0 rg 0 0 612 792 re f"};
  auto stretched = resize_pages(pages_doc({black}), paper(595, 842));
  ASSERT_TRUE(stretched.has_value()) << stretched.error().render();
  const auto full = testing::render_gray(saved(*stretched, "resize_stretched"));
  ASSERT_EQ(full.width, 595);
  ASSERT_EQ(full.height, 842);
  // The corners and the middles of the edges; the last pixel is one less than the size, 594 and
  // 841.
  for (auto [x, y] : {std::pair{0, 421}, {594, 421}, {297, 0}, {297, 841}, {0, 0}, {594, 841}}) {
    EXPECT_EQ(full.at(x, y), testing::kBlack) << x << "," << y;
  }

  auto even = resize_pages(pages_doc({black}), paper(595, 842, 0, true));
  ASSERT_TRUE(even.has_value()) << even.error().render();
  // The first 31 characters are the whole matrix operator: the even scale 595 / 612 and the upward
  // shift of 36.
  EXPECT_EQ(testing::page_content(even->doc, 0).substr(0, 31), "0.9722222 0 0 0.9722222 0 36 cm");
  const auto banded = testing::render_gray(saved(*even, "resize_even"));
  ASSERT_EQ(banded.height, 842);
  // The black content covers rows 36 to 806, which is 36 + 770. The samples keep at least a pixel
  // away from both borders, so smoothing there cannot change them.
  for (int x : {0, 297, 594}) {
    EXPECT_EQ(banded.at(x, 1), testing::kWhite);
    EXPECT_EQ(banded.at(x, 34), testing::kWhite);
    EXPECT_EQ(banded.at(x, 38), testing::kBlack);
    EXPECT_EQ(banded.at(x, 803), testing::kBlack);
    EXPECT_EQ(banded.at(x, 807), testing::kWhite);
    EXPECT_EQ(banded.at(x, 840), testing::kWhite);
  }
}

// A page shown turned by /Rotate comes out upright, looking as it did: at
// its own shown size the rendering does not change.
TEST(Resize, TurnedPageComesOutUprightAndUnchangedToTheEye) {
  // The two rectangles differ in grey, size and place, so a wrong turn or a mirrored page cannot
  // give the same pixels.
  const PageDef turned{"/MediaBox [0 0 612 792] /Rotate 90",
                       "0 0 0 rg 0 0 100 200 re f 0.5 g 400 600 150 100 re f"};
  InputDoc before = pages_doc({turned});
  const auto original = testing::render_gray(saved(before, "resize_turned", "before"));
  auto resized = resize_pages(pages_doc({turned}), paper(792, 612));
  ASSERT_TRUE(resized.has_value()) << resized.error().render();
  const auto path = saved(*resized, "resize_turned", "after");
  EXPECT_EQ(testing::page_rotations(path, 1), std::vector<int>{0});
  const auto upright = testing::render_gray(path);
  // A width of 792 shows that the renderer obeys /Rotate; otherwise the comparison below would
  // prove nothing about the turn.
  ASSERT_EQ(original.width, 792);
  EXPECT_EQ(upright.width, original.width);
  EXPECT_EQ(upright.height, original.height);
  // Compared inside EXPECT_TRUE, so a failure does not print both pixel buffers.
  EXPECT_TRUE(upright.pixels == original.pixels);
}

TEST(Resize, PagesOutsideTheRangeStay) {
  InputDoc input = pages_doc({PageDef{}, PageDef{"/MediaBox [0 0 612 792] /Rotate 90"}, PageDef{}});
  // Copied before the input is moved away, to compare the pages outside the range with.
  const auto manifest = input.manifest;
  auto resized = resize_pages(std::move(input), paper(595, 842, 9, false, "2"));
  ASSERT_TRUE(resized.has_value()) << resized.error().render();
  EXPECT_EQ(resized->manifest[0], manifest[0]);
  EXPECT_EQ(resized->manifest[2], manifest[2]);
  EXPECT_EQ(testing::page_content(resized->doc, 0), "0 0 0 rg 0 0 50 50 re f");
  const auto path = saved(*resized, "resize_range");
  // Page 2 reads 0 because its quarter turn went into the content, while pages 1 and 3 never had a
  // turn.
  EXPECT_EQ(testing::page_rotations(path, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
  EXPECT_EQ(testing::pdfinfo_box(path, 2, "MediaBox"), (std::vector<double>{0, 0, 613, 860}));
  EXPECT_EQ(testing::pdfinfo_box(path, 3, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  // pdfinfo reports 0 both for a missing /Rotate and for a written 0, and a box even where the
  // page has none of its own. Only the raw page objects show that nothing was added to the pages
  // outside the range.
  EXPECT_TRUE(json.at(json.object(json.pages()[0]), "/Rotate").is_null());
  EXPECT_TRUE(json.at(json.object(json.pages()[2]), "/TrimBox").is_null());
}

// A page that inherits its /MediaBox, with one annotation whose normal
// appearance is 8 0 R in a file of seven objects: the missing appearance is
// null, nothing to map, and the number it names goes to a new object (the
// page's own copy of its /MediaBox), which is mapped like any other.
TEST(Resize, MissingAppearanceIsNothingToMap) {
  corvel::cos::testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 500] >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> /Annots [6 0 R] >>");
  pdf.stream(4, "", "0 0 0 rg 0 0 50 50 re f");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  pdf.object(6, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N 8 0 R >> >>");
  pdf.trailer("<< /Size 7 /Root 1 0 R >>", pdf.xref_table());
  // Both ways of scaling are run, since they move the annotation by different matrices. The
  // document is opened afresh in each pass because the resize consumes it.
  for (const bool even : {false, true}) {
    SCOPED_TRACE(even);
    auto input = make_input_doc(corvel::testing::open_bytes(pdf.data()));
    ASSERT_TRUE(input.has_value()) << input.error().render();
    // Has to exist before resize_pages runs, and is new in each pass, so the comparison below also
    // proves that the warning comes exactly once.
    corvel::logging::CaptureSink log(corvel::logging::Level::Warn);
    auto resized = resize_pages(std::move(*input), paper(400, 600, 0, even));
    ASSERT_TRUE(resized.has_value()) << resized.error().render();
    EXPECT_EQ(log.messages(corvel::logging::Level::Warn),
              (std::vector<std::string>{"annotation 6 0 R: /AP /N refers to 8 0 R, which is "
                                        "missing; read as null, nothing of it is mapped"}));
    const auto path = saved(*resized, "resize_missing_appearance");
    EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), (std::vector<double>{0, 0, 400, 600}));
    corvel::testing::QpdfJson json(path);
    ASSERT_TRUE(json.ok());
    const auto annotation = json.at(json.object(json.pages()[0]), "/Annots")[0];
    EXPECT_TRUE(json.at(json.at(annotation, "/AP"), "/N").is_null());
    // Stretched, 200 x 500 to 400 x 600 scales by 2 and 1.2, so 10 10 50 50 becomes 20 12 100 60.
    // Evenly, both axes use 1.2; the content is then 240 wide and moves right by (400 - 240) / 2 =
    // 80, which gives 92 12 140 60.
    testing::expect_near(json.numbers(json.at(annotation, "/Rect")),
                         even ? std::vector<double>{92, 12, 140, 60}
                              : std::vector<double>{20, 12, 100, 60});
  }
}

// What would collapse the content or give boxes of NaN is refused with a
// message that names the value or the page.
TEST(Resize, Refusals) {
  // Only the third page varies. The two before it are sound, so the message has to name the page
  // at fault, counted from 1, and not simply the first one.
  struct Case {
    std::string name;
    std::string third_page;
    ResizeValues values;
    std::string message;
  };
  // The vanishing width is about 1e-321: above 0 as a double, but 595 divided by it overflows to
  // infinity. In the paper cases 100 - 2 * 50 leaves 0, and twice 1e308 is already past the
  // largest double, so the height of 842 turns infinite along with the width. NaN needs its own
  // case because every ordering comparison with it is false.
  for (const Case& c : {
           Case{"empty width", "/MediaBox [0 0 0 792]", paper(595, 842, 0, true),
                "Page 3 has an empty visible box"},
           Case{"empty height", "/MediaBox [0 5 612 5]", paper(595, 842),
                "Page 3 has an empty visible box"},
           Case{"crop outside nothing left", "/MediaBox [0 0 612 792] /CropBox [0 0 612 0]",
                paper(595, 842, 9), "Page 3 has an empty visible box"},
           Case{"vanishing width",
                "/MediaBox [0 0 " + std::string("0.") + std::string(320, '0') + "1 792]",
                paper(595, 842), "Page 3 has an empty visible box"},
           Case{"no paper", "/MediaBox [0 0 612 792]", paper(0, 842),
                "Resize cannot make pages of 0 x 842 points: the paper plus twice the bleed "
                "must be a finite size above 0 both ways"},
           Case{"bleed eats paper", "/MediaBox [0 0 612 792]", paper(100, 100, -50),
                "Resize cannot make pages of 0 x 0 points: the paper plus twice the bleed "
                "must be a finite size above 0 both ways"},
           Case{"endless", "/MediaBox [0 0 612 792]", paper(1e308, 842, 1e308),
                "Resize cannot make pages of inf x inf points: the paper plus twice the bleed "
                "must be a finite size above 0 both ways"},
           Case{"not a number", "/MediaBox [0 0 612 792]", paper(595, 842, NAN),
                "Resize cannot make pages of NaN x NaN points: the paper plus twice the bleed "
                "must be a finite size above 0 both ways"},
       }) {
    SCOPED_TRACE(c.name);
    auto resized = resize_pages(pages_doc({PageDef{}, PageDef{}, PageDef{c.third_page}}), c.values);
    ASSERT_FALSE(resized.has_value());
    EXPECT_EQ(resized.error().render(), c.message);
  }
  auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
  // The manifest is empty as well, so the encryption has to be reported without any entry being
  // needed.
  auto refused = resize_pages(InputDoc{std::move(locked), {}}, paper(595, 842));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");
}

}  // namespace
}  // namespace ops
