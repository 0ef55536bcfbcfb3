/*
 * Checks the manifest's own data rules: merging a page's cut blocks into one upright bounding
 * block, building a blank page, and reading a face from a byte. Each test works on values in
 * memory and compares results exactly, without a tolerance.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ops {
namespace {

CutBlock block(double w, double h, BlockTrf trf) { return {{w, h}, trf}; }

TEST(ManifestPage, MergeCutBlocks) {
  struct Case {
    const char* name;
    std::vector<CutBlock> blocks;
    std::vector<CutBlock> want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The turned block maps (x, y) to (200 - y, x), so 100 by 50 covers 150 to 200 across and 0 to
  // 100 up. In the scaled case the blocks span -5 to 70 and 60 to 105, hence 75 by 45. With the
  // NaN offset only the height grows, from 10 to 30.
  for (const Case& c : {
           Case{"a turned block",
                {block(100, 50, {0, 1, -1, 0, 200, 0})},
                {block(50, 100, {1, 0, 0, 1, 150, 0})}},
           Case{"two side by side",
                {block(100, 100, {1, 0, 0, 1, 0, 0}), block(100, 100, {1, 0, 0, 1, 100, 0})},
                {block(200, 100, {1, 0, 0, 1, 0, 0})}},
           Case{"scaled and apart",
                {block(10, 10, {2, 0, 0, 2, 50, 60}), block(5, 5, {1, 0, 0, 1, -5, 100})},
                {block(75, 45, {1, 0, 0, 1, -5, 60})}},
           Case{"a coordinate that is not a number loses to the others",
                {block(10, 10, {1, 0, 0, 1, 0, 0}), block(10, 10, {1, 0, 0, 1, nan, 20})},
                {block(10, 30, {1, 0, 0, 1, 0, 0})}},
           Case{"no blocks", {}, {}},
       }) {
    SCOPED_TRACE(c.name);
    ManifestPage page;
    page.page_number = 7;
    page.cut_blocks = c.blocks;
    page.merge_cut_blocks();
    EXPECT_EQ(page.cut_blocks, c.want);
    EXPECT_EQ(page.page_number, 7u);
  }
}

TEST(ManifestPage, Blank) {
  const CutBlock b = block(612, 792, {1, 0, 0, 1, 0, 0});
  // The media box starts at -10 while the block starts at 0: the box is kept as given, not derived
  // from the block.
  const ManifestPage page = ManifestPage::blank(1, b, {-10, 0, 602, 792});
  EXPECT_EQ(page.page_number, 1u);
  EXPECT_EQ(page.cut_blocks, std::vector<CutBlock>{b});
  EXPECT_TRUE(page.source_pages.empty());
  EXPECT_EQ(page.media_box, (std::array<float, 4>{-10, 0, 602, 792}));
  EXPECT_EQ(page.face, Face::Front);
}

TEST(Manifest, FaceAndVersion) {
  EXPECT_EQ(face_from_byte(0), Face::Front);
  EXPECT_EQ(face_from_byte(1), Face::Back);
  // The lowest bit decides for these bytes: 3 is odd and gives Back, 2 is even and gives Front.
  EXPECT_EQ(face_from_byte(3), Face::Back);
  EXPECT_EQ(face_from_byte(2), Face::Front);
  EXPECT_EQ(Manifest{}.tavelkin_manifest_version, (std::array<std::uint32_t, 2>{1, 1}));
}

}  // namespace
}  // namespace ops
