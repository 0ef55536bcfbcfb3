/*
 * Tests flip_pages, which mirrors pages about the line x = 0 by putting the matrix -1 0 0 1 0 0
 * before their content and moving boxes and cut blocks by it. A test moves an InputDoc into
 * flip_pages, so anything to compare with later must be copied first. Results are then checked in
 * memory (content and manifest) and from a saved file, through pdfinfo or a rendering.
 */
#include "geometry/flip.h"

#include <gtest/gtest.h>

#include "support/geometry_pages.h"
#include "support/labelled_book.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using testing::PageDef;
using testing::pages_doc;
using testing::saved;

TEST(Flip, MirrorsContentBoxesAndCutBlocksAndKeepsRotate) {
  InputDoc input =
      pages_doc({PageDef{"/MediaBox [0 0 612 792] /TrimBox [36 36 576 756] /Rotate 90"}, PageDef{},
                 PageDef{}});
  const auto untouched = input.manifest[1];
  // Page 1 is named twice but must be mirrored once, since a second flip would undo the first; the
  // x selects nothing and is no error.
  auto flipped = flip_pages(std::move(input), FlipValues{"3, 1, 1, x"});
  ASSERT_TRUE(flipped.has_value()) << flipped.error().render();
  EXPECT_EQ(testing::page_content(flipped->doc, 0),
            "-1 0 0 1 0 0 cm\n0 0 612 792 re W n\n0 0 0 rg 0 0 50 50 re f");
  EXPECT_EQ(flipped->manifest[0].cut_blocks,
            (std::vector<CutBlock>{{{540, 720}, {-1, 0, 0, 1, -36, 36}}}));
  EXPECT_EQ(flipped->manifest[1], untouched);
  EXPECT_EQ(flipped->manifest[2].cut_blocks,
            (std::vector<CutBlock>{{{612, 792}, {-1, 0, 0, 1, 0, 0}}}));
  const auto path = saved(*flipped, "flip_boxes");
  EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), (std::vector<double>{-612, 0, 0, 792}));
  EXPECT_EQ(testing::pdfinfo_box(path, 1, "TrimBox"), (std::vector<double>{-576, 36, -36, 756}));
  EXPECT_EQ(testing::pdfinfo_box(path, 2, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
  EXPECT_EQ(testing::page_rotations(path, 3), (std::vector<int>{90, 0, 0}));
}

// What was drawn at the left edge shows at the right edge.
TEST(Flip, PixelsAreMirrored) {
  // The bar at x 0..50 mirrors to -50..0 in a MediaBox of -200..0, so it shows in pixel columns
  // 150..200: 140 is white, 160 black.
  InputDoc input = pages_doc({PageDef{"/MediaBox [0 0 200 100]", "0 0 0 rg 0 0 50 100 re f"}});
  auto flipped = flip_pages(std::move(input), FlipValues{""});
  ASSERT_TRUE(flipped.has_value()) << flipped.error().render();
  const auto page = testing::render_gray(saved(*flipped, "flip_pixels"));
  ASSERT_EQ(page.width, 200);
  ASSERT_EQ(page.height, 100);
  for (int y : {5, 50, 95}) {
    EXPECT_EQ(page.at(5, y), testing::kWhite);
    EXPECT_EQ(page.at(140, y), testing::kWhite);
    EXPECT_EQ(page.at(160, y), testing::kBlack);
    EXPECT_EQ(page.at(195, y), testing::kBlack);
  }
}

TEST(Flip, Refusals) {
  auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
  auto refused = flip_pages(InputDoc{std::move(locked), {}}, FlipValues{"x"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");

  InputDoc bare = pages_doc({PageDef{}});
  bare.manifest.clear();
  // The page number in this message counts from 0.
  auto missing = flip_pages(std::move(bare), FlipValues{""});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 0");
}

}  // namespace
}  // namespace ops
