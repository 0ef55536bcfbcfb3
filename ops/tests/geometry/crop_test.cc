#include "geometry/crop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/geometry_pages.h"
#include "support/labelled_book.h"

namespace ops {
namespace {

using testing::PageDef;
using testing::pages_doc;
using testing::saved;
using corvel::pdf::Rectangle;

CropValues trim(double top, double left, double bottom, double right, std::string range = "") {
  return CropValues{top, left, bottom, right, std::move(range)};
}

// The distances are taken from the sides as the page is shown: the crop
// box lands on other edges of a turned page. A /Rotate of -90 shows the
// page as 270 does.
TEST(Crop, ShownSidesOfTurnedPages) {
  struct Case {
    std::string page;    // entries of the page itself
    std::string parent;  // inherited entries
    CropValues values;
    std::vector<double> crop;
    std::vector<double> media;
  };
  const CropValues sides = trim(10, 20, 30, 40);
  const std::vector<double> letter = {0, 0, 612, 792};
  for (const Case& c : {
           Case{"", "", sides, {20, 30, 572, 782}, letter},
           Case{"/Rotate 90", "", sides, {10, 20, 582, 752}, letter},
           Case{"", "/Rotate 180", sides, {40, 10, 592, 762}, letter},
           Case{"/Rotate 270", "", sides, {30, 40, 602, 772}, letter},
           Case{"/Rotate -90", "", sides, {30, 40, 602, 772}, letter},
           Case{"", "/Rotate -270", sides, {10, 20, 582, 752}, letter},
           Case{"/Rotate 450", "", sides, {10, 20, 582, 752}, letter},
           Case{"/Rotate 45", "", sides, {20, 30, 572, 782}, letter},
           // An inherited crop box is where the distances start from.
           Case{"", "/CropBox [36 36 576 756]", trim(0, 0, 0, 0), {36, 36, 576, 756}, letter},
           // Fewer than 3 points left become 3, from the left and from the
           // top.
           Case{"", "", trim(0, 305, 0, 305), {305, 0, 308, 792}, letter},
           Case{"", "", trim(395, 0, 395, 0), {0, 394, 612, 397}, letter},
           // Outwards: the media box grows to hold the crop box.
           Case{"", "", trim(-10, -20, 0, 0), {-20, 0, 612, 802}, {-20, 0, 612, 802}},
       }) {
    SCOPED_TRACE(c.page + c.parent + " " + std::to_string(c.crop[0]));
    InputDoc input = pages_doc({PageDef{c.page}}, "/MediaBox [0 0 612 792] " + c.parent);
    const auto manifest = input.manifest;
    auto cropped = crop_pages(std::move(input), c.values);
    ASSERT_TRUE(cropped.has_value()) << cropped.error().render();
    // The page's block (its visible box) is cut no further than the new
    // crop box, and the entry takes the page's MediaBox; everything else
    // of it stays.
    const Rectangle before = block_bounds(manifest[0].cut_blocks[0]);
    ASSERT_EQ(cropped->manifest.size(), 1u);
    ASSERT_EQ(cropped->manifest[0].cut_blocks.size(), 1u);
    const Rectangle after = block_bounds(cropped->manifest[0].cut_blocks[0]);
    EXPECT_EQ(after, before.intersect(Rectangle{c.crop[0], c.crop[1], c.crop[2], c.crop[3]}));
    EXPECT_EQ(cropped->manifest[0].media_box,
              manifest_media_box(Rectangle{c.media[0], c.media[1], c.media[2], c.media[3]}));
    ManifestPage rest = cropped->manifest[0];
    rest.cut_blocks = manifest[0].cut_blocks;
    rest.media_box = manifest[0].media_box;
    EXPECT_EQ(rest, manifest[0]);
    const auto path = saved(*cropped, "crop_sides");
    EXPECT_EQ(testing::pdfinfo_box(path, 1, "CropBox"), c.crop);
    EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), c.media);
  }
}

// As a viewer shows it: a strip along the shown top of a page turned by
// -90 (its own right edge) is what cropping the top removes.
TEST(Crop, ShownTopOfAPageTurnedBackwards) {
  const PageDef page{"/MediaBox [0 0 612 792] /Rotate -90", "0 0 0 rg 592 0 20 792 re f"};
  InputDoc input = pages_doc({page, page});
  auto cropped = crop_pages(std::move(input), trim(20, 0, 0, 0, "1"));
  ASSERT_TRUE(cropped.has_value()) << cropped.error().render();
  const auto path = saved(*cropped, "crop_shown_top");
  const auto before = testing::render_gray(path, 2, true);
  ASSERT_EQ(before.width, 792);
  ASSERT_EQ(before.height, 612);
  EXPECT_EQ(before.at(400, 605), testing::kBlack);
  const auto after = testing::render_gray(path, 1, true);
  ASSERT_EQ(after.width, 792);
  ASSERT_EQ(after.height, 592);
  EXPECT_EQ(after.pixels.find(static_cast<char>(testing::kBlack)), std::string::npos);
}

TEST(Crop, Refusals) {
  auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
  auto refused = crop_pages(InputDoc{std::move(locked), {}}, trim(1, 1, 1, 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");

  // Amounts that each fit but together leave what readers read back.
  for (const CropValues& values : {trim(0, INFINITY, 0, 0, "2"), trim(0, 0, 0, -2147483600, "2")}) {
    auto endless = crop_pages(pages_doc({PageDef{}, PageDef{}}), values);
    ASSERT_FALSE(endless.has_value());
    EXPECT_EQ(endless.error().render(),
              "Crop leaves page 2 with a crop box beyond the ±2147483647 that PDF readers read "
              "back");
    EXPECT_TRUE(endless.error().is_for_step());
  }

  // Opposite sides that meet or cross leave nothing: the box between them
  // is what was to be cut away. The sides are named as the page is shown.
  struct Nothing {
    std::string page;
    CropValues values;
    std::string error;
  };
  for (const Nothing& c : {
           Nothing{"", trim(0, 400, 0, 400, "2"),
                   "page 2: cropping left 400 and right 400 leaves nothing of the page, which "
                   "shows 612 x 792 points"},
           Nothing{"", trim(0, 306, 0, 306, "2"),
                   "page 2: cropping left 306 and right 306 leaves nothing of the page, which "
                   "shows 612 x 792 points"},
           Nothing{"", trim(396, 0, 396.5, 0, "2"),
                   "page 2: cropping top 396 and bottom 396.5 leaves nothing of the page, which "
                   "shows 612 x 792 points"},
           Nothing{"/Rotate 90", trim(306, 0, 306, 0, "2"),
                   "page 2: cropping top 306 and bottom 306 leaves nothing of the page, which "
                   "shows 792 x 612 points"},
           Nothing{"/Rotate 270", trim(0, 400, 0, 392, "2"),
                   "page 2: cropping left 400 and right 392 leaves nothing of the page, which "
                   "shows 792 x 612 points"},
       }) {
    SCOPED_TRACE(c.error);
    const PageDef page{"/MediaBox [0 0 612 792] " + c.page};
    auto nothing = crop_pages(pages_doc({page, page}), c.values);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().render(), c.error);
    EXPECT_EQ(nothing.error().named_page(), 1u);
  }

  auto bad_range = crop_pages(pages_doc({PageDef{}}), trim(1, 1, 1, 1, "1 foo"));
  ASSERT_FALSE(bad_range.has_value());
  EXPECT_EQ(bad_range.error().render(), "I'm confused here:\n1 foo\n  ^");
}

TEST(Crop, RangeNamingNoPageChangesNothing) {
  auto cropped = crop_pages(pages_doc({PageDef{}}), trim(10, 10, 10, 10, "5, x"));
  ASSERT_TRUE(cropped.has_value()) << cropped.error().render();
  EXPECT_FALSE(cropped->doc.is_modified());
}

}  // namespace
}  // namespace ops
