#include "documents/boxes.h"

#include <gtest/gtest.h>

#include "pdf/pages/page_walk.h"
#include "support/page_tree_file.h"

namespace ops {
namespace {

using corvel::testing::open_bytes;
using corvel::testing::PageTreeFile;

// The collected entries of every page of `doc`, or the walk's error.
corvel::Result<std::vector<PageBoxesEntry>> collect(corvel::cos::Document& doc) {
  std::vector<PageBoxesEntry> entries;
  auto walked =
      corvel::pdf::visit_pages(doc, corvel::pdf::PageRange{0, 1000},
                               [&](corvel::cos::Document& d, std::uint64_t, corvel::cos::Id,
                                   const corvel::pdf::AncestorStack& stack) {
                                 return collect_page_boxes(entries, d, stack);
                               });
  if (!walked) return std::move(walked).error();
  return entries;
}

// The one-page document whose root has `root_extra` and whose page has
// `page_extra`.
corvel::cos::Document one_page(const std::string& root_extra, const std::string& page_extra) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1, page_extra);
  file.pages_node(root, {page}, "1", 0, root_extra);
  return open_bytes(file.finish(root));
}

PageBoxesEntry entry_of(const std::string& root_extra, const std::string& page_extra) {
  corvel::cos::Document doc = one_page(root_extra, page_extra);
  auto entries = collect(doc);
  EXPECT_TRUE(entries.has_value()) << entries.error().render();
  EXPECT_EQ(entries ? entries->size() : 0u, 1u);
  return entries && !entries->empty() ? (*entries)[0] : PageBoxesEntry{};
}

TEST(PageBoxes, ReadThroughTheTree) {
  // MediaBox from the root, CropBox of the page: the visible box is both.
  PageBoxesEntry e = entry_of("/MediaBox [0 0 612 792]", "/CropBox [10 10 600 700]");
  EXPECT_EQ(e.boxes.media_box, (Rectangle{0, 0, 612, 792}));
  EXPECT_EQ(e.boxes.crop_box, (Rectangle{10, 10, 600, 700}));
  EXPECT_EQ(e.boxes.visible_box, (Rectangle{10, 10, 600, 700}));

  // A TrimBox of the parent is not the page's.
  e = entry_of("/MediaBox [0 0 612 792] /TrimBox [1 1 2 2]", "");
  EXPECT_FALSE(e.boxes.trim_box.has_value());

  // Corners in the other order, and a CropBox larger than the page.
  e = entry_of("",
               "/MediaBox [612 792 0 0] /CropBox [-10 -10 700 900] /TrimBox [5 5 50 50] "
               "/ArtBox [6 6 40 40] /BleedBox [4 4 60 60 7]");
  EXPECT_EQ(e.boxes.media_box, (Rectangle{0, 0, 612, 792}));
  EXPECT_EQ(e.boxes.crop_box, (Rectangle{-10, -10, 700, 900}));
  EXPECT_EQ(e.boxes.visible_box, (Rectangle{0, 0, 612, 792}));
  EXPECT_EQ(e.boxes.trim_box, (Rectangle{5, 5, 50, 50}));
  EXPECT_EQ(e.boxes.art_box, (Rectangle{6, 6, 40, 40}));
  EXPECT_FALSE(e.boxes.bleed_box.has_value());

  // A CropBox wholly outside the MediaBox shows the MediaBox.
  e = entry_of("/MediaBox [0 0 100 100]", "/CropBox [200 200 300 300]");
  EXPECT_EQ(e.boxes.visible_box, (Rectangle{0, 0, 100, 100}));
}

TEST(PageBoxes, RotationIsKeptInOneTurn) {
  struct Case {
    const char* rotate;
    std::uint32_t want;
  };
  for (const Case& c :
       {Case{"/Rotate 90", 90}, Case{"/Rotate -90", 270}, Case{"/Rotate 450", 90},
        Case{"/Rotate -450", 270}, Case{"/Rotate 720", 0}, Case{"/Rotate /x", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.rotate);
    EXPECT_EQ(entry_of(std::string("/MediaBox [0 0 10 20] ") + c.rotate, "").rotation, c.want);
  }
  // The page matrix turns the page and puts the shown box at the origin.
  const PageBoxesEntry e = entry_of("/MediaBox [0 0 10 20] /Rotate 90", "");
  EXPECT_EQ(e.boxes.visible_box.transform(e.matrix), (Rectangle{0, 0, 20, 10}));
}

TEST(PageBoxes, MissingMediaBoxIsTheError) {
  corvel::cos::Document doc = one_page("", "/CropBox [0 0 1 1]");
  EXPECT_FALSE(collect(doc).has_value());
}

TEST(PageBoxes, TransformKeepsAbsentBoxesAbsent) {
  PageBoxes boxes;
  boxes.media_box = {0, 0, 100, 200};
  boxes.visible_box = {0, 0, 100, 200};
  boxes.trim_box = Rectangle{10, 10, 90, 190};
  const PageBoxes turned = boxes.transform(corvel::pdf::Matrix::rotation(90));
  EXPECT_EQ(turned.media_box.width(), 200);
  EXPECT_EQ(turned.media_box.height(), 100);
  EXPECT_EQ(turned.trim_box->width(), 180);
  EXPECT_FALSE(turned.crop_box.has_value());
  EXPECT_FALSE(turned.art_box.has_value());
  EXPECT_FALSE(turned.bleed_box.has_value());
}

}  // namespace
}  // namespace ops
