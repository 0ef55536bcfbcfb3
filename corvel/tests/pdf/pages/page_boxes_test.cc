// Page rotation, visible box and page matrix against pdfinfo -box on a
// generated file, and the placement of blocks.

#include "pdf/pages/page_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "logging/log.h"
#include "pdf/pages/page_tree_limits.h"
#include "pdf/pages/page_walk.h"
#include "support/page_tree_file.h"
#include "support/small_document.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using testing::open_bytes;

using testing::PageTreeFile;

// What pdfinfo says of one page.
struct PdfinfoPage {
  double rotation = 0;
  Rectangle media;
  Rectangle crop;
};

// Runs pdfinfo over the page range and keys the result by its page numbers, which start at 1. With
// a range it prints lines such as Page 3 rot: 270, which sets the rotation of entry 3; a page with
// none of the three wanted lines gets no entry.
std::map<int, PdfinfoPage> pdfinfo_pages(const std::filesystem::path& path, int pages) {
  const auto run = testing::run_tool("pdfinfo -box -f 1 -l " + std::to_string(pages) + " " +
                                     testing::quoted(path));
  std::map<int, PdfinfoPage> out;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string page_word, what;
    int n = 0;
    if (!(words >> page_word >> n >> what) || page_word != "Page") continue;
    if (what == "rot:") words >> out[n].rotation;
    Rectangle r;
    if (what == "MediaBox:" || what == "CropBox:") {
      words >> r.x0 >> r.y0 >> r.x1 >> r.y1;
      (what == "MediaBox:" ? out[n].media : out[n].crop) = r;
    }
  }
  return out;
}

TEST(PageBoxes, AgreeWithPdfinfo) {
  // The root gives every page a MediaBox and a CropBox; a middle node
  // gives its page a /Rotate.
  struct Page {
    std::string extra;
    bool crop_outside = false;  // then the MediaBox shows
  };
  const std::vector<Page> pages = {
      {"/Rotate 0"},
      {"/Rotate 90"},
      {"/Rotate -90"},
      {"/Rotate 180 /MediaBox [612 792 0 0]"},
      {"/CropBox [-10 -10 300 300]"},
      {"/CropBox [700 800 900 1000]", true},
      {"/MediaBox [100 100 400 500] /CropBox [400 500 150 120] /Rotate 270"},
      {"/Rotate 450 /CropBox [0 0 200 100]"},
      {""},  // takes /Rotate 90 from the middle node
  };
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t middle = file.reserve();
  std::vector<std::uint32_t> kids;
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
    kids.push_back(file.page(root, i + 1, pages[i].extra));
  }
  file.pages_node(middle, {file.page(middle, pages.size(), pages.back().extra)}, "1", root,
                  "/Rotate 90");
  // The middle node goes last so that its page is the ninth, in step with the last entry of pages;
  // the checks below match by position.
  kids.push_back(middle);
  file.pages_node(root, kids, std::to_string(pages.size()), 0,
                  "/MediaBox [0 0 612 792] /CropBox [10 10 600 700]");
  const std::string bytes = file.finish(root);
  const auto path = testing::fresh_dir("page_boxes") / "boxes.pdf";
  testing::write_file(path, bytes);
  const auto theirs = pdfinfo_pages(path, static_cast<int>(pages.size()));
  ASSERT_EQ(theirs.size(), pages.size());

  cos::Document doc = open_bytes(bytes);
  logging::CaptureSink log(logging::Level::Warn);
  // These indices must cover every entry of pages; a new case needs its index added here, as the
  // loop below reads one entry per case.
  auto entries = get_pages(doc, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(entries.has_value()) << entries.error().render();
  auto all = get_all_page_boxes(doc);
  ASSERT_TRUE(all.has_value()) << all.error().render();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].extra);
    const PdfinfoPage& info = theirs.at(static_cast<int>(i + 1));
    const AncestorStack& stack = (*entries)[i].ancestors;
    const double rotation = page_rotation(doc, stack);
    EXPECT_EQ(rotation, info.rotation);
    auto visible = visible_box(doc, stack);
    ASSERT_TRUE(visible.has_value()) << visible.error().render();
    EXPECT_EQ(*visible, pages[i].crop_outside ? info.media : info.crop);
    // The shown box is the visible box turned, at the origin.
    auto boxes = page_boxes(doc, stack);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_EQ((*all)[i], *boxes);
    // page_rotation has already brought -90 to 270 and 450 to 90, so two values suffice. For
    // /Rotate 450 with a CropBox of 200 by 100 the shown box is 0 0 100 200.
    const bool sideways = rotation == 90 || rotation == 270;
    EXPECT_EQ(boxes->visible, (Rectangle{0, 0, sideways ? visible->height() : visible->width(),
                                         sideways ? visible->width() : visible->height()}));
  }
  // Every reading of that page's visible box says so.
  const auto warnings = log.messages(logging::Level::Warn);
  // Without this the loop would pass on an empty list. The number of warnings is left open because
  // the box is read several times.
  ASSERT_FALSE(warnings.empty());
  for (const std::string& warning : warnings) {
    EXPECT_EQ(warning,
              "CropBox [700 800 900 1000] lies outside the MediaBox [0 0 612 792]; using the "
              "MediaBox");
  }
}

TEST(PageBoxes, DeclaredCountReservesNoMoreThanTheCap) {
  // A root that claims 100,000 pages over two: the list holds the two
  // pages found, and the room reserved ahead from the claim stops at
  // kMaxReservedPages.
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.pages_node(root, {file.page(root, 1), file.page(root, 2)}, "100000", 0,
                  "/MediaBox [0 0 100 200]");
  cos::Document doc = open_bytes(file.finish(root));
  auto all = get_all_page_boxes(doc);
  ASSERT_TRUE(all.has_value()) << all.error().render();
  EXPECT_EQ(all->size(), 2u);
  // size() would not show a reservation made for 100,000 pages; capacity() does.
  EXPECT_LE(all->capacity(), kMaxReservedPages);
}

// Makes a stack of one page with no nodes above it, so nothing is inherited. The document is gone
// when this returns, and a reference in the entries must be resolved by the caller's own document.
AncestorStack page_with(std::string_view entries) {
  cos::testing::PdfBuilder b;
  b.object(1, "90");
  b.object(2, "<< " + std::string(entries) + " >>");
  cos::Document doc = cos::testing::opened(b, "");
  auto page = doc.get_object(cos::Id{2, 0});
  return AncestorStack({std::move(*page->as_dictionary())});
}

TEST(PageBoxes, RotationValues) {
  cos::testing::PdfBuilder b;
  b.object(1, "90");
  cos::Document doc = cos::testing::opened(b, "");
  struct Case {
    std::string rotate;
    double degrees;
    std::string warn;
  };
  // Multiples of 90 are brought into 0 to 270: -90 + 360 = 270 and 450 - 360 = 90. 45 and -45 come
  // back unchanged. A value of the wrong type counts as 0 with a warning, a null as 0 without one.
  for (const Case& c : std::vector<Case>{{"0", 0, ""},
                                         {"-90", 270, ""},
                                         {"450", 90, ""},
                                         {"-360", 0, ""},
                                         {"720", 0, ""},
                                         {"45", 45, ""},
                                         {"-45", -45, ""},
                                         {"1 0 R", 90, ""},
                                         {"/Ninety", 0, "expected f64, found /name"},
                                         {"null", 0, ""}}) {
    SCOPED_TRACE(c.rotate);
    logging::CaptureSink log(logging::Level::Warn);
    const AncestorStack stack = page_with("/Rotate " + c.rotate);
    const double got = page_rotation(doc, stack);
    EXPECT_EQ(got, c.degrees);
    // -0.0 equals 0 in the comparison above, so the sign is checked apart; a floating-point
    // remainder of -360 by 360 would give -0.
    EXPECT_FALSE(std::signbit(got) && got == 0);
    const auto warnings = log.messages(logging::Level::Warn);
    EXPECT_EQ(warnings.empty() ? "" : warnings.front(), c.warn);
  }
}

TEST(PageBoxes, MatricesAndTrimBox) {
  const cos::NullResolver none;
  struct Case {
    std::string page;
    std::string matrix;
    std::string visible;
    std::string trim;
  };
  // The /TrimBox case with /Rotate 270 traced: its matrix maps x, y to 792 - y, x, so the corners
  // 10, 10 and 602, 782 go to 782, 10 and 10, 602. That is a box at 10, 10 of 772 by 592. A box
  // with three numbers counts as absent: no trim box, and the MediaBox in place of the CropBox.
  const std::vector<Case> cases = {
      {"/MediaBox [0 0 612 792]", "1 0 -0 1 0 0", "0 0 612 792", "none"},
      {"/MediaBox [0 0 612 792] /Rotate 180", "-1 0 -0 -1 612 792", "0 0 612 792", "none"},
      {"/MediaBox [0 0 612 792] /Rotate 90", "0 -1 1 0 0 612", "0 0 792 612", "none"},
      {"/MediaBox [0 0 612 792] /TrimBox [10 10 602 782] /Rotate 270", "0 1 -1 0 792 0",
       "0 0 792 612", "10 10 772 592"},
      {"/MediaBox [0 0 612 792] /TrimBox [0 0 10]", "1 0 -0 1 0 0", "0 0 612 792", "none"},
      {"/MediaBox [0 0 612 792] /CropBox [0 0 10]", "1 0 -0 1 0 0", "0 0 612 792", "none"},
      {"/MediaBox [10 20 110 70] /Rotate -90", "0 1 -1 0 70 -10", "0 0 50 100", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const AncestorStack stack = page_with(c.page);
    auto m = page_matrix(none, stack);
    ASSERT_TRUE(m.has_value()) << m.error().render();
    std::string text;
    ASSERT_TRUE(m->write(text).has_value());
    EXPECT_EQ(text, c.matrix);
    auto boxes = page_boxes(none, stack);
    ASSERT_TRUE(boxes.has_value());
    text.clear();
    ASSERT_TRUE(boxes->visible.write_xywh(text).has_value());
    EXPECT_EQ(text, c.visible);
    text.clear();
    if (boxes->trim) {
      ASSERT_TRUE(boxes->trim->write_xywh(text).has_value());
    } else {
      text = "none";
    }
    EXPECT_EQ(text, c.trim);
  }
  auto missing = visible_box(none, page_with("/Type /Page"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(
      missing.error().chain(),
      (std::vector<std::string>{"/MediaBox", "Type mismatch. Expected Rectangle, found null."}));
}

TEST(PageBoxes, BlockPlacement) {
  const cos::NullResolver none;
  const AncestorStack stack = page_with("/MediaBox [0 0 612 792]");
  struct Case {
    bool top;
    std::uint8_t alignment;
    double drop;
    double x;
    double y;
  };
  // With a block of 100 by 20 and a margin of 10, x is 10 at the left, (612 - 100) / 2 = 256 in
  // the centre and 612 - 100 - 10 = 502 at the right. y is 792 - 10 = 782 at the top, 10 + 20 = 30
  // at the bottom, and a drop of 12 lowers 782 to 770.
  for (const Case& c : std::vector<Case>{{true, 0, 0, 10, 782},
                                         {true, 1, 0, 256, 782},
                                         {false, 2, 0, 502, 30},
                                         {true, 0, 12, 10, 770}}) {
    SCOPED_TRACE(std::to_string(c.alignment) + (c.top ? " top" : " bottom"));
    auto m = block_placement_matrix(none, 100, 20, c.top, c.alignment, 10, c.drop, stack);
    ASSERT_TRUE(m.has_value()) << m.error().render();
    // The block's origin is its top-left corner, which is why the bottom case gives 30 and not 10.
    EXPECT_EQ(m->map_x(0, 0), c.x);
    EXPECT_EQ(m->map_y(0, 0), c.y);
  }
  // On a page turned by 90 degrees the top-left of the shown page is the
  // lower-left corner of the page.
  auto turned =
      block_placement_matrix(none, 100, 20, true, 0, 10, 0, page_with("/MediaBox [0 0 612 792] /Rotate 90"));
  ASSERT_TRUE(turned.has_value());
  // The shown page is 792 by 612, so the corner sits at 10, 602 there. The page matrix maps x, y
  // to y, 612 - x, and the point that lands on 10, 602 is 10, 10.
  EXPECT_EQ(turned->map_x(0, 0), 10);
  EXPECT_EQ(turned->map_y(0, 0), 10);
}

}  // namespace
}  // namespace corvel::pdf
