// Cut blocks moved with their page, and a page beyond the manifest.

#include "manifest/cut_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "manifest/manifest.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;

TEST(CutBlocks, ConcatAndMissingPage) {
  std::vector<ManifestPage> pages(2);
  pages[1].cut_blocks = {CutBlock{{10, 20}, {1, 0, 0, 1, 5, 5}},
                         CutBlock{{30, 40}, {0, 1, -1, 0, 0, 0}}};
  ASSERT_TRUE(map_page_cut_blocks(pages, 1, Matrix::identity()).has_value());
  EXPECT_EQ(pages[1].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 5, 5}));
  ASSERT_TRUE(map_page_cut_blocks(pages, 1, Matrix{2, 0, 0, 2, 100, 0}).has_value());
  EXPECT_EQ(pages[1].cut_blocks[0], (CutBlock{{10, 20}, {2, 0, 0, 2, 110, 10}}));
  EXPECT_EQ(pages[1].cut_blocks[1], (CutBlock{{30, 40}, {0, 2, -2, 0, 100, 0}}));
  auto missing = map_page_cut_blocks(pages, 2, Matrix::identity());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 2");
}

}  // namespace
}  // namespace ops
