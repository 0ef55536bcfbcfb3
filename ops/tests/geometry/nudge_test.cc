#include "geometry/nudge.h"

#include <gtest/gtest.h>

#include "support/geometry_pages.h"
#include "support/labelled_book.h"

namespace ops {
namespace {

using testing::PageDef;
using testing::pages_doc;
using testing::saved;

Nudge shift(double x, double y, std::string range = "1") {
  return Nudge{NudgeTranslate{x, y}, std::move(range)};
}
Nudge turn(double degrees, std::string range = "1") {
  return Nudge{NudgeRotate{degrees}, std::move(range)};
}

// The one content prefix a nudged page gets, its cut blocks moved by the
// same matrix and cut where the page ends, its MediaBox where it was. Nudges are given as the page is
// shown and about the centre of the shown page.
TEST(Nudge, ContentPrefixAndCutBlocks) {
  struct Case {
    std::string name;
    std::string page;
    std::vector<Nudge> nudges;
    std::string prefix;
    CutBlock block;
  };
  const std::string letter = "/MediaBox [0 0 612 792]";
  for (const Case& c : {
           Case{"shift",
                letter,
                {shift(10, 20)},
                "1 0 0 1 10 20 cm\n0 0 612 792 re W n\n",
                {{602, 772}, {1, 0, 0, 1, 10, 20}}},
           // What is turned past the page is cut off, content and block.
           Case{"turn",
                letter,
                {turn(90)},
                "0 -1 1 0 -90 702 cm\n0 0 612 792 re W n\n",
                {{612, 612}, {0, -1, 1, 0, 0, 702}}},
           Case{"shift shown right on a turned page",
                letter + " /Rotate 90",
                {shift(10, 0)},
                "1 0 0 1 0 10 cm\n0 0 612 792 re W n\n",
                {{612, 782}, {1, 0, 0, 1, 0, 10}}},
           Case{"two nudges, one prefix",
                letter,
                {shift(10, 0), shift(0, 20, "1, 1")},
                "1 0 0 1 10 20 cm\n0 0 612 792 re W n\n",
                {{602, 772}, {1, 0, 0, 1, 10, 20}}},
           Case{"turn then shift",
                letter,
                {turn(180), shift(5, 0)},
                "-1 0 -0 -1 617 792 cm\n0 0 612 792 re W n\n",
                {{607, 792}, {-1, 0, 0, -1, 612, 792}}},
           Case{"clipped to the crop box",
                letter + " /CropBox [100 100 300 400]",
                {shift(1, 2)},
                "1 0 0 1 1 2 cm\n100 100 200 300 re W n\n",
                {{199, 298}, {1, 0, 0, 1, 101, 102}}},
       }) {
    SCOPED_TRACE(c.name);
    InputDoc input = pages_doc({PageDef{c.page + " /TrimBox [0 0 612 792]"}, PageDef{}});
    const auto untouched = input.manifest[1];
    auto nudged = nudge_pages(std::move(input), NudgeValues{c.nudges});
    ASSERT_TRUE(nudged.has_value()) << nudged.error().render();
    const std::string content = testing::page_content(nudged->doc, 0);
    EXPECT_EQ(content.substr(0, c.prefix.size()), c.prefix);
    EXPECT_EQ(content.substr(c.prefix.size()), "0 0 0 rg 0 0 50 50 re f");
    EXPECT_EQ(nudged->manifest[0].cut_blocks, std::vector<CutBlock>{c.block});
    EXPECT_EQ(nudged->manifest[1], untouched);
    EXPECT_EQ(testing::page_content(nudged->doc, 1), "0 0 0 rg 0 0 50 50 re f");
    const auto path = saved(*nudged, "nudge_prefix");
    EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
  }
}

// Nudges that cancel out exactly leave the page as it was.
TEST(Nudge, CancellingNudgesLeaveThePageAlone) {
  for (const auto& nudges : {std::vector<Nudge>{turn(90), turn(-90)},
                             {turn(360)},
                             {shift(0, 0)},
                             {shift(5, 0), shift(-5, 0)},
                             {}}) {
    SCOPED_TRACE(nudges.size());
    auto nudged = nudge_pages(pages_doc({PageDef{}}), NudgeValues{nudges});
    ASSERT_TRUE(nudged.has_value()) << nudged.error().render();
    EXPECT_FALSE(nudged->doc.is_modified());
    EXPECT_EQ(nudged->manifest[0].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 0, 0}));
  }
}

// As a viewer shows it: a shift moves the drawing right and up as shown,
// a quarter turn turns it clockwise about the page centre.
TEST(Nudge, PixelsMoveAndTurn) {
  const PageDef page{"/MediaBox [0 0 200 100]", "0 0 0 rg 20 20 20 20 re f"};
  const PageDef centred{page.extra, "0 0 0 rg 90 20 20 20 re f"};
  const PageDef shown_turned{page.extra + " /Rotate 90", page.content};
  auto nudged = nudge_pages(pages_doc({page, centred, shown_turned}),
                            NudgeValues{{shift(50, 10, "1, 3"), turn(90, "2")}});
  ASSERT_TRUE(nudged.has_value()) << nudged.error().render();
  const auto path = saved(*nudged, "nudge_pixels");
  const auto moved = testing::render_gray(path, 1);
  EXPECT_EQ(moved.at(30, 30), testing::kWhite);
  EXPECT_EQ(moved.at(80, 40), testing::kBlack);
  // (90..110, 20..40) turned clockwise about (100, 50) lies at (70..90, 40..60).
  const auto turned = testing::render_gray(path, 2);
  EXPECT_EQ(turned.at(100, 25), testing::kWhite);
  EXPECT_EQ(turned.at(80, 50), testing::kBlack);
  EXPECT_EQ(turned.at(80, 35), testing::kWhite);
  // Shown turned by 90, the page is 100 wide and 200 high; the square sits
  // shown at (20..40, 160..180) and moves 50 right and 10 up.
  const auto shown = testing::render_gray(path, 3);
  ASSERT_EQ(shown.width, 100);
  EXPECT_EQ(shown.at(30, 170), testing::kWhite);
  EXPECT_EQ(shown.at(80, 180), testing::kBlack);
}

// One matrix per page a nudge names, read against the pages the tree
// holds: a /Count that claims a billion pages changes nothing of that, and
// "last" is the last page there is.
TEST(Nudge, RangesReadAgainstThePagesWalked) {
  auto nudged = nudge_pages(pages_doc({PageDef{}, PageDef{}, PageDef{}}, "", "1000000000"),
                            NudgeValues{{shift(1, 2, "last"), shift(3, 4, "2-")}});
  ASSERT_TRUE(nudged.has_value()) << nudged.error().render();
  EXPECT_EQ(testing::page_content(nudged->doc, 0), "0 0 0 rg 0 0 50 50 re f");
  EXPECT_EQ(nudged->manifest[1].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 3, 4}));
  EXPECT_EQ(nudged->manifest[2].cut_blocks[0].trf, (BlockTrf{1, 0, 0, 1, 4, 6}));
}

TEST(Nudge, Refusals) {
  auto locked = corvel::testing::open_bytes(testing::with_encrypt(testing::labelled_book(2)));
  auto refused = nudge_pages(InputDoc{std::move(locked), {}}, NudgeValues{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");

  // A range that does not read ends the step before any page changes.
  auto bad_range =
      nudge_pages(pages_doc({PageDef{}}), NudgeValues{{shift(1, 1, "1"), shift(1, 1, "1 foo")}});
  ASSERT_FALSE(bad_range.has_value());
  EXPECT_EQ(bad_range.error().render(), "I'm confused here:\n1 foo\n  ^");

  InputDoc bare = pages_doc({PageDef{}, PageDef{}});
  bare.manifest.resize(1);
  auto missing = nudge_pages(std::move(bare), NudgeValues{{shift(1, 1, "2")}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 1");
}

}  // namespace
}  // namespace ops
