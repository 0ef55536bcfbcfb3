#include "documents/input_doc.h"

#include <gtest/gtest.h>

#include "logging/log.h"
#include "pdf/pages/page_walk.h"
#include "support/geometry_pages.h"
#include "support/labelled_book.h"
#include "support/page_tree_file.h"

namespace ops {
namespace {

using corvel::testing::open_bytes;
using corvel::testing::PageTreeFile;

// A one-page document whose page dictionary has `extra`.
std::string one_page_file(const std::string& extra) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1, extra);
  file.pages_node(root, {page}, "1");
  return file.finish(root);
}

CutBlock block(double w, double h, double x, double y) { return {{w, h}, {1, 0, 0, 1, x, y}}; }

TEST(MakeInputDoc, EntryOfOnePage) {
  struct Case {
    const char* extra;
    CutBlock block;
    std::array<float, 4> media;
  };
  for (const Case& c : {
           // A TrimBox is cut as far as the page shows: past the CropBox it
           // is clipped, beside it the page is cut as shown.
           Case{"/MediaBox [0 0 612 792] /TrimBox [10 20 110 220] /CropBox [0 0 50 50]",
                block(40, 30, 10, 20),
                {0, 0, 612, 792}},
           Case{"/MediaBox [0 0 612 792] /TrimBox [10 20 110 220] /CropBox [0 0 612 792]",
                block(100, 200, 10, 20),
                {0, 0, 612, 792}},
           Case{"/MediaBox [0 0 420 595] /TrimBox [0 0 420 595] /CropBox [40 80 380 515]",
                block(340, 435, 40, 80),
                {0, 0, 420, 595}},
           Case{"/MediaBox [0 0 612 792] /TrimBox [300 300 400 400] /CropBox [0 0 100 100]",
                block(100, 100, 0, 0),
                {0, 0, 612, 792}},
           Case{"/MediaBox [0 0 612 792] /CropBox [36 36 576 756]",
                block(540, 720, 36, 36),
                {0, 0, 612, 792}},
           Case{"/MediaBox [612 792 0 0]", block(612, 792, 0, 0), {0, 0, 612, 792}},
           Case{"/MediaBox [0 0 612 792] /Rotate 90", block(612, 792, 0, 0), {0, 0, 612, 792}},
           // Nothing of the CropBox lies on the page: the whole MediaBox is cut.
           Case{"/MediaBox [0 0 612 792] /CropBox [700 800 900 1000]",
                block(612, 792, 0, 0),
                {0, 0, 612, 792}},
           // A TrimBox that is no rectangle counts as absent.
           Case{
               "/MediaBox [0 0 100 100] /TrimBox [1 2 3]", block(100, 100, 0, 0), {0, 0, 100, 100}},
       }) {
    SCOPED_TRACE(c.extra);
    auto input = make_input_doc(open_bytes(one_page_file(c.extra)));
    ASSERT_TRUE(input.has_value()) << input.error().render();
    ASSERT_EQ(input->manifest.size(), 1u);
    const ManifestPage& page = input->manifest[0];
    EXPECT_EQ(page.cut_blocks, std::vector<CutBlock>{c.block});
    EXPECT_EQ(page.media_box, c.media);
    EXPECT_EQ(page.page_number, 1u);
    EXPECT_EQ(page.face, Face::Front);
    EXPECT_EQ(page.source_pages, (std::vector<SourcePage>{{"generated.pdf", 1}}));
  }
}

TEST(MakeInputDoc, PagesOfABookInOrderWithInheritedBoxes) {
  auto input = make_input_doc(open_bytes(testing::labelled_book(25, "/MediaBox [0 0 300 400]")));
  ASSERT_TRUE(input.has_value()) << input.error().render();
  ASSERT_EQ(input->manifest.size(), 25u);
  for (std::uint32_t k = 0; k < 25; ++k) {
    EXPECT_EQ(input->manifest[k].page_number, k + 1);
    EXPECT_EQ(input->manifest[k].source_pages.at(0).page_number, k + 1);
    EXPECT_EQ(input->manifest[k].cut_blocks.at(0), block(300, 400, 0, 0));
  }
}

// The entries follow the pages the tree holds, whatever /Count claims.
TEST(MakeInputDoc, CountThatLiesIsNotTrusted) {
  for (const char* count : {"3", "1000000000", "0"}) {
    SCOPED_TRACE(count);
    corvel::logging::CaptureSink log(corvel::logging::Level::Warn);
    auto input =
        make_input_doc(open_bytes(testing::labelled_book(7, "/MediaBox [0 0 10 10]", count)));
    ASSERT_TRUE(input.has_value()) << input.error().render();
    EXPECT_EQ(input->manifest.size(), 7u);
    EXPECT_TRUE(log.contains(corvel::logging::Level::Warn,
                             std::string("page tree node 3 0 R says /Count ") + count +
                                 " but holds 7 pages; writing 7"));
    // The count is written true, for every step and every reader after.
    EXPECT_EQ(corvel::pdf::page_count(input->doc).value_or(0), 7u);
  }
}

// A /Pages node below the root that miscounts would hide pages from a
// lookup by index; it is written with the pages it holds.
TEST(MakeInputDoc, MiscountedInnerNodeIsWrittenTrue) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t inner = file.reserve();
  const std::string box = "/MediaBox [0 0 300 500]";
  const std::uint32_t first = file.page(inner, 1, box);
  const std::uint32_t second = file.page(inner, 2, box);
  file.pages_node(inner, {first, second}, "1", root);
  const std::uint32_t third = file.page(root, 3, box);
  file.pages_node(root, {inner, third}, "2");
  auto input = make_input_doc(open_bytes(file.finish(root)));
  ASSERT_TRUE(input.has_value()) << input.error().render();
  ASSERT_EQ(input->manifest.size(), 3u);
  auto found = corvel::pdf::get_pages(input->doc, {2});
  ASSERT_TRUE(found.has_value()) << found.error().render();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].id.index, third);
  const auto path = testing::saved(*input, "miscounted_inner_node");
  EXPECT_EQ(testing::page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
}

TEST(MakeInputDoc, Failures) {
  // A page without a MediaBox cannot be measured.
  auto no_media = make_input_doc(open_bytes(one_page_file("")));
  ASSERT_FALSE(no_media.has_value());
  // A document of zero pages has an empty manifest.
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.pages_node(root, {}, "0");
  auto empty = make_input_doc(open_bytes(file.finish(root)));
  ASSERT_TRUE(empty.has_value()) << empty.error().render();
  EXPECT_TRUE(empty->manifest.empty());
}

}  // namespace
}  // namespace ops
