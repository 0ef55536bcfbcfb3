// Numbered proof pages: boxes and rotation as the input's, the numbers in
// order, the colour sequence, and the figures centred in the visible box.

#include "marks/numbered_pages.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/image_oracles.h"
#include "support/marks_docs.h"

namespace ops {
namespace {

namespace cos = corvel::cos;

cos::Document numbered(cos::Document input) {
  auto boxes = collect_numbered_page_boxes(input);
  EXPECT_TRUE(boxes.has_value()) << boxes.error().render();
  auto doc = generate_numbered_document(boxes ? *boxes : std::vector<PageBoxesEntry>{});
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(*doc);
}

TEST(NumberedPages, ColoursNumbersAndBoxes) {
  const std::vector<std::string> pages = {
      "/MediaBox [0 0 612 792] /CropBox [10 10 600 780] /TrimBox [20 20 590 770]",
      "/MediaBox [0 0 400 300] /Rotate 90 /ArtBox [5 5 395 295] /BleedBox [1 1 399 299]",
      "/MediaBox [0 0 612 792]",
      "/MediaBox [0 0 612 792] /Rotate -90",
  };
  cos::Document doc = numbered(testing::numbered_doc(pages));
  const std::string colours[] = {"0.7 1 0.7 sc", "0.6 1 0.8 sc", "1 1 0.8 sc",
                                 "0.9 0.70000005 0.70000005 sc"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string content = testing::content_at(doc, i, 0);
    EXPECT_EQ(content.rfind("/DeviceRGB cs\n" + colours[i] + "\n", 0), 0u) << content;
    EXPECT_NE(content.find("0 g 0 G\n"), std::string::npos);
  }
  EXPECT_NE(testing::content_at(doc, 0, 0).find("10 10 590 770 re f\n"), std::string::npos);

  const auto path = testing::save(std::move(doc), "numbered");
  // pdfinfo aligns its columns; single blanks are compared.
  const std::string info = std::regex_replace(
      testing::run_tool("pdfinfo -f 1 -l 4 -box " + testing::quoted(path)).output, std::regex(" +"),
      " ");
  for (const char* line : {
           "Page 1 MediaBox: 0.00 0.00 612.00 792.00",
           "Page 1 CropBox: 10.00 10.00 600.00 780.00",
           "Page 1 TrimBox: 20.00 20.00 590.00 770.00",
           // Absent boxes show as the CropBox.
           "Page 1 ArtBox: 10.00 10.00 600.00 780.00",
           "Page 1 rot: 0",
           "Page 2 BleedBox: 1.00 1.00 399.00 299.00",
           "Page 2 ArtBox: 5.00 5.00 395.00 295.00",
           "Page 2 TrimBox: 0.00 0.00 400.00 300.00",
           "Page 2 rot: 90",
           "Page 4 rot: 270",
       }) {
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
  for (int page = 1; page <= 4; ++page) {
    const std::string text =
        testing::run_tool("pdftotext -q -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " " + testing::quoted(path) + " -")
            .output;
    EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(page));
  }
}

struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // page units, from the top left
  bool operator==(const Extent&) const = default;
};

// Where the black figures are, as pdftoppm shows the page (its MediaBox).
Extent figures_of(const std::string& page) {
  const auto path = testing::save(numbered(testing::numbered_doc({page})), "centred");
  const corvel::testing::Raster r = corvel::testing::render_page(path);
  Extent e;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const auto p = r.at(x, y);
      if (p[0] > 60 || p[1] > 60 || p[2] > 60) continue;
      e = {std::min(e.x0, x), std::min(e.y0, y), std::max(e.x1, x), std::max(e.y1, y)};
    }
  }
  return e;
}

// The figures are placed in the visible box, wherever the box lies: a
// box away from the coordinates' origin shows them where a box at the
// origin does.
// A document without pages gives a valid one without pages: an empty
// page tree, never a catalog whose /Pages is missing.
TEST(NumberedPages, NoPagesGiveAnEmptyPageTree) {
  cos::Document doc = numbered(testing::numbered_doc({}));
  const auto path = testing::save(std::move(doc), "numbered_empty");
  const auto check = testing::run_tool("qpdf --check " + testing::quoted(path));
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_EQ(testing::run_tool("qpdf --show-npages " + testing::quoted(path)).output, "0\n");
}

TEST(NumberedPages, FiguresFollowTheBox) {
  const Extent at_origin = figures_of("/MediaBox [0 0 612 792]");
  ASSERT_GE(at_origin.x1, 0);
  // Within the box, 80 % of its height (the figure "1" is the narrower).
  EXPECT_GT(at_origin.x0, 0);
  EXPECT_LT(at_origin.x1, 612);
  EXPECT_NEAR(at_origin.y1 - at_origin.y0, 0.8 * 792 * 0.7, 0.8 * 792 * 0.1);
  EXPECT_EQ(figures_of("/MediaBox [100 100 712 892]"), at_origin);

  const Extent small = figures_of("/MediaBox [0 0 300 300]");
  const Extent cropped = figures_of("/MediaBox [0 0 612 792] /CropBox [100 200 400 500]");
  EXPECT_EQ(cropped, (Extent{small.x0 + 100, small.y0 + 292, small.x1 + 100, small.y1 + 292}));
}

}  // namespace
}  // namespace ops
