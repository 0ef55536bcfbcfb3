// Annotations on pages turned by the geometry steps: a turned annotation is
// drawn as its page turned, and what the page did not show stays unseen.
// The oracle is the same page with its annotations flattened into its
// content by qpdf, turned by the same step: both are rendered by pdftoppm
// and by MuPDF, and their pixels compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/nudge.h"
#include "geometry/rotate.h"
#include "support/geometry_pages.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/turned_view.h"

namespace ops {
namespace {

using testing::nudge_by;
using testing::rotate_by;

// A page that shows [20 20 280 180] of [0 0 300 200] on a light grey
// ground, with one annotation drawn black by its appearance.
testing::PageDef turn_page(corvel::testing::PageTreeFile& file, const std::string& rect,
                           const std::string& form_keys, const std::string& drawing) {
  const std::string look = "<< /Type /XObject /Subtype /Form " + form_keys + " /Length " +
                           std::to_string(drawing.size()) + " >>\nstream\n" + drawing +
                           "\nendstream";
  const std::uint32_t annotation =
      file.add("<< /Type /Annot /Subtype /Square /F 4 /Rect " + rect + " /AP << /N " +
               file.ref(file.add(look)) + " >> >>");
  return {"/MediaBox [0 0 300 200] /CropBox [20 20 280 180] /Annots [" + file.ref(annotation) +
              "]",
          "0.8 g -100 -100 500 400 re f"};
}

// Each step over pages that each hold one annotation: one whose appearance
// has its own turned /Matrix, one that reaches past the crop box, one that
// lies wholly outside it. Every page shows what the flattened page shows
// turned by the same step: the appearance turned with its page, no more of
// it than the page showed, the annotation outside not at all.
TEST(TurnedAnnotations, DrawnAsTheirPageTurned) {
  corvel::testing::PageTreeFile file;
  const std::vector<testing::PageDef> pages{
      turn_page(file, "[100 60 200 140]",
                "/BBox [0 0 80 40] /Matrix [0.866 0.5 -0.5 0.866 0 0]", "0 g 0 0 80 40 re f"),
      turn_page(file, "[200 0 320 60]", "/BBox [0 0 120 60]", "0 g 0 0 120 60 re f"),
      turn_page(file, "[240 2 270 17]", "/BBox [0 0 30 15]", "0 g 0 0 30 15 re f"),
  };
  const auto inks = testing::turned_as_flattened(
      testing::pages_file(file, pages), 3, "turned_annotations",
      {{"rotate-30", rotate_by(30)}, {"rotate-minus-45", rotate_by(-45)},
       {"rotate-90", rotate_by(90)}, {"nudge-20", nudge_by(20)}});
  for (const std::vector<int>& ink : inks) {
    ASSERT_EQ(ink.size(), 3u);
    EXPECT_GT(ink[0], 0);
    EXPECT_GT(ink[1], 0);
    EXPECT_EQ(ink[2], 0);
  }
}

// The found file: a turned square whose appearance has its own /Matrix, a
// stamp, a text box past the crop box and a square outside it, in magenta
// on grey.
TEST(TurnedAnnotations, FoundFileShowsWhatItsPageShowed) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  testing::turned_as_flattened(
      corvel::testing::read_file(findings.path / "annotations-turned-appearance.pdf"), 1,
      "turned_annotations_found",
      {{"rotate-30", rotate_by(30)}, {"rotate-minus-45", rotate_by(-45)},
       {"nudge-20", nudge_by(20)}});
}

}  // namespace
}  // namespace ops
