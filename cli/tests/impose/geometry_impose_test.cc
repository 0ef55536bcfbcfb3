// The geometry steps through the impose command: the real program over
// generated pages, its outputs and manifests read back by qpdf, pdfinfo
// and pdftoppm.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "impose_job.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "support/geometry_pages.h"
#include "support/labelled_book.h"
#include "support/qpdf_json.h"

namespace cli {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;
using ops::testing::expect_near;
using ops::testing::page_view;
using testing::Job;
using testing::read_file;

std::vector<double> numbers(const Rectangle& r) { return {r.x0, r.y0, r.x1, r.y1}; }
std::vector<double> numbers(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// Runs the steps over `input` and checks the output with qpdf.
corvel::testing::QpdfJson run_checked(Job& job, const std::string& steps,
                                      const std::string& input = "in.pdf") {
  job.dir.write("steps.json", steps);
  auto run = job.impose({"-j", "steps.json", input, "-m", "manifest.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto out = job.dir.path() / "in-tavelkin.pdf";
  const auto check = corvel::testing::qpdf_check(out);
  EXPECT_EQ(check.status, 0) << check.output;
  return corvel::testing::QpdfJson(out);
}

// Two geometry steps in one run each move every indirect box, annotation
// and pattern.
TEST(ImposeGeometry, StepsInARowEachMoveEverything) {
  {
    Job job;
    ops::testing::SharedObjectPages pages;
    job.dir.write("in.pdf", pages.bytes(2));
    const auto json = run_checked(
        job, R"([{"kind": "Flip", "pageRange": ""}, {"kind": "Flip", "pageRange": "all"}])");
    ASSERT_TRUE(json.ok());
    for (std::size_t page : {0u, 1u}) {
      SCOPED_TRACE(page);
      const auto v = page_view(json, page);
      expect_near(v.media, {0, 0, 612, 792});
      expect_near(v.trim, {20, 30, 592, 762});
      expect_near(v.rect, {100, 100, 200, 150});
      expect_near(v.pattern, {1, 0, 0, 1, 5, 5});
    }
  }
  {
    Job job;
    ops::testing::SharedObjectPages pages;
    job.dir.write("in.pdf", pages.bytes(1));
    const auto json = run_checked(job, R"([
      {"kind": "Resize", "paperWidth": 306, "paperHeight": 396, "preserveAspectRatio": false,
       "pageRange": ""},
      {"kind": "Rotate", "degrees": 45, "pageRange": ""}])");
    ASSERT_TRUE(json.ok());
    const Matrix half{0.5, 0, 0, 0.5, 0, 0};
    const Matrix turn = Matrix::rotation(45);
    const auto v = page_view(json, 0);
    expect_near(v.rect, numbers(Rectangle{100, 100, 200, 150}.transform(half).transform(turn)));
    expect_near(v.trim, numbers(Rectangle{20, 30, 592, 762}.transform(half).transform(turn)));
    expect_near(v.pattern,
                numbers(Matrix::concat(turn, Matrix::concat(half, Matrix{1, 0, 0, 1, 5, 5}))));
  }
}

// The manifest carries the turned cut block in its 32-bit form.
TEST(ImposeGeometry, RotateFortyFiveInTheManifest) {
  Job job;
  job.dir.write("in.pdf", ops::testing::labelled_book(1, "/MediaBox [0 0 300 500]"));
  run_checked(job, R"([{"kind": "Rotate", "degrees": 45, "pageRange": "1"}])");
  const std::string manifest = read_file(job.dir.path() / "manifest.json");
  EXPECT_NE(manifest.find(R"("BlockTrf": [
                0.70710677,
                -0.70710677,
                0.70710677,
                0.70710677,
                0.0,
                0.0
              ])"),
            std::string::npos)
      << manifest;
}

TEST(ImposeGeometry, EncryptedInputs) {
  const auto refused = [](const std::string& kind) {
    return testing::encrypted_refusal("step 1 (" + kind + "): locked.pdf: encrypted");
  };
  struct Case {
    std::string steps;
    int status;
    std::string err;
  };
  for (const Case& c : {
           Case{R"([{"kind": "Rotate", "degrees": 90, "pageRange": ""}])", 1, refused("Rotate")},
           // Saved as it is: the steps are not attached to a file still encrypted.
           Case{R"([{"kind": "Rotate", "degrees": 720, "pageRange": "1 foo"}])", 0,
                "Warning: The steps were not embedded into locked.pdf: it is encrypted\n"},
           Case{R"([{"kind": "Flip", "pageRange": "x"}])", 1, refused("Flip")},
           Case{R"([{"kind": "Resize", "paperWidth": 595, "paperHeight": 842,
                     "preserveAspectRatio": false, "pageRange": ""}])",
                1, refused("Resize")},
           Case{R"([{"kind": "Crop", "top": 1, "left": 1, "bottom": 1, "right": 1,
                     "pageRange": ""}])",
                1, refused("Crop")},
           Case{R"([{"kind": "Nudge", "nudges": []}])", 1, refused("Nudge")},
       }) {
    SCOPED_TRACE(c.steps);
    Job job;
    job.dir.write("locked.pdf", ops::testing::with_encrypt(
                                    ops::testing::labelled_book(2, "/MediaBox [0 0 300 500]")));
    job.dir.write("steps.json", c.steps);
    auto run = job.impose({"-j", "steps.json", "locked.pdf"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(std::filesystem::exists(job.dir.path() / "locked-tavelkin.pdf"), c.status == 0);
  }
}

// A value that would put a number into the pages that readers cannot read
// back is refused before anything is written, by impose and validate-steps.
TEST(ImposeGeometry, OutOfRangeValueIsRefusedBeforeAnyOutput) {
  Job job;
  job.book("in.pdf", 1);
  job.dir.write("steps.json", R"([{"kind": "Resize", "paperWidth": 1e30, "paperHeight": 3,
                                   "preserveAspectRatio": false, "pageRange": ""}])");
  const std::string err =
      "Error: step 1 (Resize): paperWidth 1e+30 is out of range: a page takes no number beyond "
      "±2147483647\n";
  auto run = job.impose({"-j", "steps.json", "in.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, err);
  EXPECT_FALSE(std::filesystem::exists(job.dir.path() / "in-tavelkin.pdf"));
  testing::RunOptions options;
  options.cwd = job.dir.path();
  auto validated = testing::run_tavelkin({"validate-steps", "-j", "steps.json"}, options);
  EXPECT_EQ(validated.status, 1);
  EXPECT_EQ(validated.err, err);
}

// A file whose /Count says 2 for its one page comes out saying 1.
TEST(ImposeGeometry, OutputCountsThePagesItHolds) {
  Job job;
  job.dir.write("in.pdf", ops::testing::labelled_book(1, "/MediaBox [0 0 300 500]", "2"));
  job.dir.write("steps.json", R"([{"kind": "Rotate", "degrees": 90, "pageRange": ""},
      {"kind": "CutterMarks", "shape": "square", "size": 4, "margin": 2,
       "locations": "cornersOnly", "spacing": 0, "layer": "", "pageRange": "",
       "keyMarkLocation": "northNorthWest", "keyMarkDistance": 10}])");
  auto run = job.impose({"-j", "steps.json", "in.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("in-tavelkin.pdf"), (std::vector<std::string>{"Page 1"}));
  const auto npages = corvel::testing::run_tool(
      "qpdf --show-npages " + corvel::testing::quoted(job.dir.path() / "in-tavelkin.pdf"));
  EXPECT_EQ(npages.output, "1\n");
}

// Resize with a bleed: the paper inside the bleed becomes the TrimBox and
// the one cut block; pages outside the range keep theirs.
TEST(ImposeGeometry, ResizeWithBleed) {
  Job job;
  job.dir.write("in.pdf", ops::testing::labelled_book(2, "/MediaBox [0 0 612 792]"));
  run_checked(job, R"([{"kind": "Resize", "paperWidth": 595, "paperHeight": 842,
                        "preserveAspectRatio": true, "pageRange": "2", "bleeds": 9}])");
  const auto out = job.dir.path() / "in-tavelkin.pdf";
  EXPECT_EQ(ops::testing::pdfinfo_box(out, 2, "MediaBox"), (std::vector<double>{0, 0, 613, 860}));
  EXPECT_EQ(ops::testing::pdfinfo_box(out, 2, "TrimBox"), (std::vector<double>{9, 9, 604, 851}));
  EXPECT_EQ(ops::testing::pdfinfo_box(out, 1, "MediaBox"), (std::vector<double>{0, 0, 612, 792}));
  const std::string manifest = read_file(job.dir.path() / "manifest.json");
  EXPECT_NE(manifest.find(R"("BlockSize": [
                595.0,
                842.0
              ],
              "BlockTrf": [
                1.0,
                0.0,
                0.0,
                1.0,
                9.0,
                9.0
              ])"),
            std::string::npos)
      << manifest;
}

// Crop and Nudge in one run: the crop box on the shown sides, the nudged
// content and cut blocks.
TEST(ImposeGeometry, CropAndNudge) {
  Job job;
  job.dir.write("in.pdf", ops::testing::labelled_book(2, "/MediaBox [0 0 612 792] /Rotate 90"));
  run_checked(job, R"([
    {"kind": "Crop", "top": 10, "left": 20, "bottom": 30, "right": 40, "pageRange": "1"},
    {"kind": "Nudge", "nudges": [
      {"action": {"kind": "translate", "x": 10, "y": 0}, "pageRange": "2"},
      {"action": {"kind": "translate", "x": 0, "y": 5}, "pageRange": "2"}]}])");
  const auto out = job.dir.path() / "in-tavelkin.pdf";
  EXPECT_EQ(ops::testing::pdfinfo_box(out, 1, "CropBox"), (std::vector<double>{10, 20, 582, 752}));
  EXPECT_EQ(ops::testing::pdfinfo_box(out, 2, "CropBox"), (std::vector<double>{0, 0, 612, 792}));
  const std::string manifest = read_file(job.dir.path() / "manifest.json");
  // Shown right by 10 and up by 5 on a page turned by 90: up 10 and left 5
  // in the page's own space, and cut where the page ends.
  EXPECT_NE(manifest.find(R"("BlockSize": [
                607.0,
                782.0
              ],
              "BlockTrf": [
                1.0,
                0.0,
                0.0,
                1.0,
                0.0,
                10.0
              ])"),
            std::string::npos)
      << manifest;
}

// The numbers of every SurfaceContentsBox of a JDF file, in page order.
std::vector<std::vector<double>> surface_boxes(const std::string& jdf) {
  std::vector<std::vector<double>> boxes;
  const std::regex surface(R"re(SurfaceContentsBox="([^"]*)")re");
  for (auto it = std::sregex_iterator(jdf.begin(), jdf.end(), surface);
       it != std::sregex_iterator(); ++it) {
    std::istringstream words((*it)[1].str());
    boxes.emplace_back();
    for (double v; words >> v;) boxes.back().push_back(v);
  }
  return boxes;
}

// After every geometry step, and for a blank page a Shuffle adds, the
// manifest's mediaBox and the JDF's SurfaceContentsBox are the page's own
// /MediaBox as pdfinfo reads it.
TEST(ImposeGeometry, ManifestAndJdfGiveEachPageItsMediaBox) {
  struct Case {
    std::string step;
    std::vector<std::vector<double>> media;  // per page, as pdfinfo prints them
  };
  const std::vector<double> a4 = {0, 0, 595, 842};
  for (const Case& c : {
           Case{R"({"kind": "Resize", "paperWidth": 500, "paperHeight": 600,
                    "preserveAspectRatio": true, "pageRange": "1"})",
                {{0, 0, 500, 600}, a4}},
           Case{R"({"kind": "Resize", "paperWidth": 500, "paperHeight": 600,
                    "preserveAspectRatio": false, "pageRange": "", "bleeds": 9})",
                {{0, 0, 518, 618}, {0, 0, 518, 618}}},
           Case{R"({"kind": "Flip", "pageRange": "2"})", {a4, {-595, 0, 0, 842}}},
           Case{R"({"kind": "Crop", "top": -20, "left": -20, "bottom": -20, "right": -20,
                    "pageRange": ""})",
                {{-20, -20, 615, 862}, {-20, -20, 615, 862}}},
           Case{R"({"kind": "Crop", "top": 20, "left": 20, "bottom": 20, "right": 20,
                    "pageRange": ""})",
                {a4, a4}},
           Case{R"({"kind": "Rotate", "degrees": 30, "pageRange": "1"})",
                {{0, -297.5, 936.29, 729.19}, a4}},
           Case{R"({"kind": "Rotate", "degrees": 90, "pageRange": "1"})", {a4, a4}},
           Case{R"({"kind": "Nudge", "nudges": [{"action": {"kind": "translate", "x": 30,
                    "y": 0}, "pageRange": "1"}]})",
                {a4, a4}},
           Case{R"({"kind": "Shuffle", "pageRange": "2, x, 1"})", {a4, a4, a4}},
       }) {
    SCOPED_TRACE(c.step);
    Job job;
    job.dir.write("in.pdf", ops::testing::labelled_book(2, "/MediaBox [0 0 595 842]"));
    job.dir.write("steps.json", "[" + c.step + "]");
    auto run = job.impose({"-j", "steps.json", "in.pdf", "-m", "manifest.json", "-c"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = job.dir.path() / "in-tavelkin.pdf";
    const auto manifest = nlohmann::json::parse(read_file(job.dir.path() / "manifest.json"));
    const auto& pages = manifest["outFiles"][0]["pages"];
    const auto surfaces = surface_boxes(read_file(job.dir.path() / "in-tavelkin.pdf.jdf"));
    ASSERT_EQ(pages.size(), c.media.size());
    ASSERT_EQ(surfaces.size(), c.media.size());
    for (std::size_t k = 0; k < c.media.size(); ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const auto box = ops::testing::pdfinfo_box(out, static_cast<int>(k + 1), "MediaBox");
      EXPECT_EQ(box, c.media[k]);
      // pdfinfo prints two decimals.
      for (const auto& got : {pages[k]["mediaBox"].get<std::vector<double>>(), surfaces[k]}) {
        ASSERT_EQ(got.size(), box.size());
        for (std::size_t i = 0; i < box.size(); ++i) EXPECT_NEAR(got[i], box[i], 0.006) << i;
      }
    }
  }
}

// A Crop that would leave nothing of a page is refused with the step, the
// file, the page and the sizes: no output PDF, the error in the manifest.
TEST(ImposeGeometry, CropLeavingNothingIsRefused) {
  Job job;
  job.dir.write("in.pdf", ops::testing::labelled_book(2, "/MediaBox [0 0 595 842]"));
  job.dir.write("steps.json", R"([{"kind": "Crop", "top": 0, "left": 400, "bottom": 0,
                                   "right": 400, "pageRange": "2"}])");
  auto run = job.impose({"-j", "steps.json", "in.pdf", "-m", "manifest.json"});
  const std::string fault =
      "step 1 (Crop): in.pdf: page 2: cropping left 400 and right 400 leaves nothing of the "
      "page, which shows 595 x 842 points";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: " + fault + "\n");
  EXPECT_FALSE(std::filesystem::exists(job.dir.path() / "in-tavelkin.pdf"));
  const auto manifest = nlohmann::json::parse(read_file(job.dir.path() / "manifest.json"));
  EXPECT_EQ(manifest["errors"], nlohmann::json::array({fault}));
  EXPECT_EQ(manifest["outFiles"], nlohmann::json::array());
}

}  // namespace
}  // namespace cli
