// Cut blocks moved with their page, clipped to what their page shows, and
// a page beyond the manifest.

#include "manifest/cut_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "manifest/manifest.h"

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

TEST(CutBlocks, ConcatAndMissingPage) {
  const Rectangle everywhere{-1000, -1000, 1000, 1000};
  std::vector<ManifestPage> pages(2);
  pages[1].cut_blocks = {CutBlock{{10, 20}, {1, 0, 0, 1, 5, 5}},
                         CutBlock{{30, 40}, {0, 1, -1, 0, 0, 0}}};
  ASSERT_TRUE(
      map_page_cut_blocks(pages, 1, Matrix::identity(), everywhere, everywhere).has_value());
  EXPECT_EQ(pages[1].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 5, 5}));
  ASSERT_TRUE(
      map_page_cut_blocks(pages, 1, Matrix{2, 0, 0, 2, 100, 0}, everywhere, everywhere).has_value());
  EXPECT_EQ(pages[1].cut_blocks[0], (CutBlock{{10, 20}, {2, 0, 0, 2, 110, 10}}));
  EXPECT_EQ(pages[1].cut_blocks[1], (CutBlock{{30, 40}, {0, 2, -2, 0, 100, 0}}));
  auto missing = map_page_cut_blocks(pages, 2, Matrix::identity(), everywhere, everywhere);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 2");
}

// A block moves as its content is drawn: cut to what the page drew before
// the move, moved, and cut to what the page shows after it.
TEST(CutBlocks, MovedAsTheContentIsDrawn) {
  struct Case {
    std::string name;
    Matrix t;
    Rectangle drawn;
    Rectangle shown;
    CutBlock moved;
  };
  const CutBlock block{{100, 100}, {1, 0, 0, 1, 0, 0}};
  const Rectangle all{0, 0, 100, 100};
  for (const Case& c : {
           Case{"inside before and after", {0.5, 0, 0, 0.5, 10, 20}, all, all,
                {{100, 100}, {0.5, 0, 0, 0.5, 10, 20}}},
           Case{"drawn in part", {1, 0, 0, 1, 10, 0}, {0, 0, 50, 100}, all,
                {{50, 100}, {1, 0, 0, 1, 10, 0}}},
           Case{"moved past the page", {1, 0, 0, 1, 10, 0}, {0, 0, 50, 100}, {0, 0, 55, 100},
                {{45, 100}, {1, 0, 0, 1, 10, 0}}},
           Case{"mirrored", {-1, 0, 0, 1, 0, 0}, all, {-100, 0, 0, 100},
                {{100, 100}, {-1, 0, 0, 1, 0, 0}}},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<ManifestPage> pages(1);
    pages[0].cut_blocks = {block};
    ASSERT_TRUE(map_page_cut_blocks(pages, 0, c.t, c.drawn, c.shown).has_value());
    EXPECT_EQ(pages[0].cut_blocks, std::vector<CutBlock>{c.moved});
  }
}

// A block is cut no further than its page shows: one inside is kept to the
// bit, one turned by quarter turns keeps its turn, one turned otherwise
// becomes the shown part of its bounding box; what is left of nothing is
// dropped, and a page left with no block is cut as it shows.
TEST(CutBlocks, ClippedToWhatThePageShows) {
  const Rectangle page{0, 0, 100, 200};
  struct Case {
    std::string name;
    std::vector<CutBlock> blocks;
    std::vector<CutBlock> clipped;
  };
  const CutBlock inside{{100, 200}, {1, 0, 0, 1, 0, 0}};
  // Past the edge by less than a millionth of a point: as good as inside.
  const CutBlock on_edge{{100.0000001, 200}, {1, 0, 0, 1, -0.0000001, 0}};
  const double r = std::sqrt(0.5);
  for (const Case& c : {
           Case{"inside", {inside}, {inside}},
           Case{"on the edge", {on_edge}, {on_edge}},
           Case{"past every side", {{{140, 260}, {1, 0, 0, 1, -20, -30}}}, {inside}},
           Case{"scaled, past the top", {{{50, 150}, {2, 0, 0, 2, 0, 0}}}, {{{50, 100}, {2, 0, 0, 2, 0, 0}}}},
           // Turned a quarter: its own width runs up the page.
           Case{"turned, past the top",
                {{{300, 50}, {0, 1, -1, 0, 60, 0}}},
                {{{200, 50}, {0, 1, -1, 0, 60, 0}}}},
           Case{"turned back, past the left and the top",
                {{{250, 30}, {0, -1, 1, 0, -10, 250}}},
                {{{200, 20}, {0, -1, 1, 0, 0, 200}}}},
           Case{"turned 45 degrees", {{{100, 100}, {r, r, -r, r, 50, 150}}},
                {{{100, 50}, {1, 0, 0, 1, 0, 150}}}},
           Case{"one of two off the page",
                {inside, {{50, 50}, {1, 0, 0, 1, 300, 0}}},
                {inside}},
           Case{"all off the page", {{{50, 50}, {1, 0, 0, 1, 300, 0}}}, {inside}},
           Case{"none", {}, {}},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<CutBlock> blocks = c.blocks;
    clip_cut_blocks(blocks, page);
    ASSERT_EQ(blocks.size(), c.clipped.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(blocks[i].size.width, c.clipped[i].size.width, 1e-9);
      EXPECT_NEAR(blocks[i].size.height, c.clipped[i].size.height, 1e-9);
      const BlockTrf& got = blocks[i].trf;
      const BlockTrf& want = c.clipped[i].trf;
      for (auto [g, w] : {std::pair{got.a, want.a}, {got.b, want.b}, {got.c, want.c},
                          {got.d, want.d}, {got.e, want.e}, {got.f, want.f}}) {
        EXPECT_NEAR(g, w, 1e-9);
      }
    }
    // Kept blocks are kept to the bit.
    if (c.name == "inside" || c.name == "on the edge") {
      EXPECT_EQ(blocks, c.blocks);
    }
  }
}

}  // namespace
}  // namespace ops
