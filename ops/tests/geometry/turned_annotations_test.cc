// Annotations on pages turned by the geometry steps: a turned annotation is
// drawn as its page turned, and what the page did not show stays unseen.
// The oracle is the same page with its annotations flattened into its
// content by qpdf, turned by the same step: both are rendered by pdftoppm
// and by MuPDF, and their pixels compared.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/nudge.h"
#include "geometry/rotate.h"
#include "support/geometry_pages.h"
#include "support/read_file.h"
#include "support/shared_folder.h"

namespace ops {
namespace {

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

// Grey pixels of one page as a reader shows it (its crop box), rows from
// the top.
struct TurnedView {
  int width = 0;
  int height = 0;
  std::string pixels;
};

TurnedView turned_view(const std::filesystem::path& pdf, int page, bool mupdf) {
  const std::string n = std::to_string(page);
  const std::string command =
      mupdf ? "mutool draw -q -r 72 -c gray -F pgm -o - " + corvel::testing::quoted(pdf) + " " + n
            : "pdftoppm -q -gray -cropbox -r 72 -f " + n + " -l " + n + " " +
                  corvel::testing::quoted(pdf);
  const auto run = corvel::testing::run_tool("{ " + command + " 2>/dev/null; }");
  std::istringstream in(run.output);
  std::string magic;
  int max = 0;
  TurnedView view;
  in >> magic >> view.width >> view.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || view.width <= 0 || view.height <= 0) return {};
  view.pixels = run.output.substr(static_cast<std::size_t>(in.tellg()));
  return view;
}

int ink_of(const TurnedView& view) {
  int ink = 0;
  for (char c : view.pixels) ink += static_cast<unsigned char>(c) < 100 ? 1 : 0;
  return ink;
}

// Pixels that differ by more than a quarter of the range.
int pixels_apart(const TurnedView& a, const TurnedView& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
  int apart = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int delta = static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i]);
    apart += delta > 64 || delta < -64 ? 1 : 0;
  }
  return apart;
}

using TurnStep = std::function<corvel::Result<InputDoc>(InputDoc)>;

struct TurnCase {
  const char* name;
  TurnStep step;
};

TurnStep rotate_by(double degrees) {
  return [degrees](InputDoc in) { return rotate_pages(std::move(in), {degrees, "all"}); };
}

TurnStep nudge_by(double degrees) {
  return [degrees](InputDoc in) {
    return nudge_pages(std::move(in), NudgeValues{{Nudge{NudgeRotate{degrees}, "all"}}});
  };
}

// Runs each step on `bytes` and on `bytes` with its annotations flattened
// by qpdf; the pages of both must look the same in both readers. Returns
// the ink of each page of ours, in pdftoppm, step by step.
std::vector<std::vector<int>> turned_as_flattened(const std::string& bytes, int pages,
                                                  const std::string& label,
                                                  const std::vector<TurnCase>& cases) {
  std::vector<std::vector<int>> inks;
  const auto dir = corvel::testing::fresh_dir(label);
  corvel::testing::write_file(dir / "source.pdf", bytes);
  const auto flatten = corvel::testing::run_tool(
      "qpdf --flatten-annotations=all " + corvel::testing::quoted(dir / "source.pdf") + " " +
      corvel::testing::quoted(dir / "flat.pdf"));
  EXPECT_EQ(flatten.status, 0) << flatten.output;
  const std::string flat = corvel::testing::read_file(dir / "flat.pdf");
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    inks.emplace_back();
    auto ours = c.step(std::move(*make_input_doc(corvel::testing::open_bytes(bytes))));
    auto oracle = c.step(std::move(*make_input_doc(corvel::testing::open_bytes(flat))));
    if (!ours || !oracle) {
      ADD_FAILURE() << "the step failed";
      continue;
    }
    const auto ours_path = testing::saved(*ours, label + "_" + c.name);
    const auto oracle_path = testing::saved(*oracle, label + "_flat_" + c.name);
    for (int page = 1; page <= pages; ++page) {
      for (const bool mupdf : {false, true}) {
        SCOPED_TRACE("page " + std::to_string(page) + (mupdf ? " mupdf" : " poppler"));
        const TurnedView got = turned_view(ours_path, page, mupdf);
        const TurnedView want = turned_view(oracle_path, page, mupdf);
        EXPECT_GT(want.width, 0);
        // Edges fall on other pixels where the two draw by other matrices.
        const int edges = (want.width + want.height) / 10;
        EXPECT_LE(pixels_apart(got, want), edges);
        EXPECT_NEAR(ink_of(got), ink_of(want), edges);
        if (!mupdf) inks.back().push_back(ink_of(got));
      }
    }
  }
  return inks;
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
  const auto inks = turned_as_flattened(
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
  turned_as_flattened(
      corvel::testing::read_file(findings.path / "annotations-turned-appearance.pdf"), 1,
      "turned_annotations_found",
      {{"rotate-30", rotate_by(30)}, {"rotate-minus-45", rotate_by(-45)},
       {"nudge-20", nudge_by(20)}});
}

}  // namespace
}  // namespace ops
