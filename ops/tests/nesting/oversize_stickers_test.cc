// Stickers larger than the printable area are counted over the nested
// sheets, and the warning says how many, the first one's size upright on the
// sheet, and whether any runs past the paper or only into the margins.
#include "nesting/oversize_stickers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nesting/nest_stickers.h"
#include "support/sticker_masks.h"

namespace ops {
namespace {

// A solid drawing of `width` x `height` pixels.
struct Solid {
  std::size_t width;
  std::size_t height;
};

TEST(OversizeStickers, CountsTheStickersPastThePrintableArea) {
  // 100 x 100 points with 10-point margins: 80 x 80 to print on, 90 to
  // each far edge of the paper from where a sticker starts.
  NestValues sheets;
  sheets.paper_width = 100;
  sheets.paper_height = 100;
  sheets.left_margin = sheets.top_margin = sheets.right_margin = sheets.bottom_margin = 10;
  sheets.pixels_per_point = 1;
  NestValues roll = sheets;
  roll.media_format = MediaFormat::Roll;
  roll.roll_width = 100;
  roll.repeat = NestRepeat::CopyCount;
  roll.copy_count = 1;
  NestValues fine = sheets;
  fine.pixels_per_point = 2;
  const std::string advice = ": use larger paper, smaller margins or smaller stickers";
  struct Case {
    const char* name;
    NestValues values;
    std::vector<Solid> pages;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"fits", sheets, {Solid{80, 80}}, ""},
      {"margins", sheets, {Solid{85, 85}},
       "1 sticker is larger than the printable area (85 x 85 in 80 x 80); it reaches into the "
       "margins" + advice},
      // The long sticker fits neither upright nor turned; the first counted
      // gives the sizes, as it was placed (turned).
      {"past the paper", sheets, {Solid{95, 20}, Solid{85, 85}},
       "2 stickers are larger than the printable area (20 x 95 in 80 x 80); they extend past "
       "the paper" + advice},
      // On a roll, as long as the sticker, a long sticker fits turned; a
      // square one too wide does not.
      {"long on a roll", roll, {Solid{85, 30}}, ""},
      {"roll", roll, {Solid{85, 85}},
       "1 sticker is larger than the printable area (85 x 85 in 80 x 85); it reaches into the "
       "margins" + advice},
      // 170 pixels at 2 pixels a point are 85 points.
      {"resolution", fine, {Solid{170, 20}},
       "1 sticker is larger than the printable area (10 x 85 in 80 x 80); it reaches into the "
       "margins" + advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows;
    for (const Solid& page : c.pages) rows.emplace_back(page.width, '#');
    std::vector<std::vector<std::string_view>> drawings;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      drawings.emplace_back(c.pages[i].height, rows[i]);
    }
    const StickerShapes shapes = test::shapes_of(drawings);
    auto nests = nest_sheets(shapes, c.values, 1);
    ASSERT_TRUE(nests.has_value()) << nests.error().render();
    OversizeStickers oversize;
    oversize.note(shapes, c.values, *nests);
    EXPECT_EQ(oversize.count() == 0 ? "" : oversize.describe(), c.warning);
  }
}

// The page of the first sticker counted, over all the step's pages, is
// what the warning names.
TEST(OversizeStickers, RemembersThePageOfTheFirst) {
  NestValues values;
  values.paper_width = values.paper_height = 100;
  values.left_margin = values.top_margin = values.right_margin = values.bottom_margin = 10;
  values.pixels_per_point = 1;
  const std::string small(20, '#');
  const std::string large(85, '#');
  const StickerShapes shapes = test::shapes_of(
      {std::vector<std::string_view>(20, small), std::vector<std::string_view>(85, large)});
  auto nests = nest_sheets(shapes, values, 1);
  ASSERT_TRUE(nests.has_value()) << nests.error().render();
  OversizeStickers oversize;
  EXPECT_EQ(oversize.first_page(), std::nullopt);
  oversize.note(shapes, values, *nests);
  EXPECT_EQ(oversize.count(), 1u);
  EXPECT_EQ(oversize.first_page(), 1u);
}

}  // namespace
}  // namespace ops
