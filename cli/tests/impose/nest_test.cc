// The Nest step end to end through `tavelkin impose`: sticker pages drawn in
// solid colours on transparency, their shapes given as PNG files or made by
// a converter stand-in, the nested sheets read back by qpdf, pdfinfo and
// pdftocairo.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "pdf/images/png_decode.h"
#include "impose_job.h"
#include "run_program.h"
#include "support/fake_converter.h"
#include "support/sticker_png.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<std::uint8_t, 3>;
using testing::read_file;
using testing::run_tavelkin;
using testing::RunOptions;
using testing::TempDir;

struct Sticker {
  std::vector<std::string_view> rows;  // '#' inked
  Rgb colour;
};

// A PDF file of objects 1, 2, ... (1 the catalog) with its table.
std::string pdf_of(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// One page per sticker, one point per pixel: the page box is the drawing's
// size and every inked pixel a filled unit square in the sticker's colour.
std::string sticker_book(const std::vector<Sticker>& stickers) {
  std::vector<std::string> objects;
  std::string kids;
  for (std::size_t i = 0; i < stickers.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Count " + std::to_string(stickers.size()) + " /Kids [" +
                    kids + "] >>");
  for (std::size_t i = 0; i < stickers.size(); ++i) {
    const Sticker& s = stickers[i];
    const std::size_t w = s.rows.front().size();
    const std::size_t h = s.rows.size();
    std::string content = std::to_string(s.colour[0] / 255.0) + " " +
                          std::to_string(s.colour[1] / 255.0) + " " +
                          std::to_string(s.colour[2] / 255.0) + " rg\n";
    for (std::size_t r = 0; r < h; ++r) {
      for (std::size_t c = 0; c < w; ++c) {
        if (s.rows[r][c] == '#')
          content += std::to_string(c) + " " + std::to_string(h - 1 - r) + " 1 1 re\n";
      }
    }
    content += "f\n";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  return pdf_of(objects);
}

// The inked pixels of a drawing.
double inked(const Sticker& s) {
  double n = 0;
  for (std::string_view r : s.rows) n += static_cast<double>(std::count(r.begin(), r.end(), '#'));
  return n;
}

// The converters the program runs are found on the test's own PATH.
struct NestJob : testing::Job {
  testing::RunResult impose(std::vector<std::string> args,
                            std::vector<std::string> env = {}) const {
    env.push_back(std::string("PATH=") + std::getenv("PATH"));
    return testing::Job::impose(std::move(args), std::move(env));
  }
  void check(const std::string& name) const {
    const auto check = corvel::testing::qpdf_check(dir.path() / name);
    EXPECT_EQ(check.status, 0) << name << ": " << check.output;
  }
  std::string tool(const std::string& command) const {
    return corvel::testing::run_tool("cd " + corvel::testing::quoted(dir.path()) + " && " + command)
        .output;
  }
  // The area in pixels of each sticker colour on every page, rendered at
  // one pixel a point on transparency: an edge pixel counts by its alpha.
  std::map<Rgb, double> colour_counts(const std::string& name) const {
    tool("pdftocairo -png -transp -r 72 " + name + " render");
    std::map<Rgb, double> counts;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string f = e.path().filename().string();
      if (f.rfind("render", 0) != 0 || !f.ends_with(".png")) continue;
      const std::string pixels = *corvel::pdf::decode_png(read_file(e.path()));  // RGBA
      for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const auto alpha = static_cast<std::uint8_t>(pixels[i + 3]);
        if (alpha == 0) continue;
        counts[{static_cast<std::uint8_t>(pixels[i]), static_cast<std::uint8_t>(pixels[i + 1]),
                static_cast<std::uint8_t>(pixels[i + 2])}] += alpha / 255.0;
      }
      fs::remove(e.path());
    }
    return counts;
  }
};

const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

const std::vector<Sticker>& three_stickers() {
  static const std::vector<Sticker> stickers{
      {{"#####...", "#####...", "########", "########", "########"}, kRed},    // an L
      {{"######", "######", "######", "######", "######", "######"}, kGreen},  // a square
      {{"..##..", ".####.", "######", "######", ".####.", "..##.."}, kBlue},   // a disc
  };
  return stickers;
}

// Listed PNG files, copyCount: every copy placed once, none overlapping
// (each colour shows copies x area pixels), sheets 0, 1, ... in the
// manifest without cut blocks.
TEST(Nest, CopyCountFromListedPngFiles) {
  NestJob job;
  const auto& stickers = three_stickers();
  job.dir.write("stickers.pdf", sticker_book(stickers));
  for (std::size_t i = 0; i < stickers.size(); ++i) {
    job.dir.write("s" + std::to_string(i) + ".png", ops::test::sticker_png(stickers[i].rows));
  }
  job.dir.write(
      "nest.json",
      "[{\"kind\": \"Nest\", \"paperWidth\": 40, \"paperHeight\": 30, \"repeat\": \"copyCount\", "
      "\"copyCount\": 6, \"leftMargin\": 2, \"topMargin\": 3, \"rightMargin\": 2, "
      "\"bottomMargin\": 1, "
      "\"padding\": 1, \"pixelsPerPoint\": 1.0, \"pagePng\": [\"s0.png\", \"s1.png\", "
      "\"s2.png\"]}]");
  auto run = job.impose({"-j", "nest.json", "stickers.pdf", "-m", "manifest.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  job.check("stickers-tavelkin.pdf");
  const std::string info = job.tool("pdfinfo -box -f 1 -l 1 stickers-tavelkin.pdf");
  const auto counts = job.colour_counts("stickers-tavelkin.pdf");
  for (const Sticker& s : stickers) {
    EXPECT_NEAR(counts.count(s.colour) ? counts.at(s.colour) : 0, 6.0 * inked(s),
                0.03 * 6 * inked(s))
        << info;
  }
  EXPECT_NE(info.find("Page    1 MediaBox:      0.00     0.00    40.00    30.00"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Page    1 TrimBox: "), std::string::npos) << info;
  const std::string manifest = read_file(job.dir.path() / "manifest.json");
  EXPECT_NE(manifest.find("\"pageNumber\": 0,"), std::string::npos);
  EXPECT_EQ(manifest.find("\"BlockSize\""), std::string::npos);
  // The listed files keep the steps file's pixelsPerPoint.
  const auto steps = job.tool("qpdf --show-attachment=TavelkinSteps.json stickers-tavelkin.pdf");
  EXPECT_NE(steps.find("\"pixelsPerPoint\": 1.0"), std::string::npos) << steps;
  EXPECT_TRUE(job.tmp_is_empty());
}

// The converter stand-in makes the shapes; fill-sheet gives one sheet per
// page, filled with copies of it; a nest made on the turned sheet is shown
// landscape with /Rotate 90. The sheets do not depend on the number of
// worker threads.
TEST(Nest, FillSheetThroughTheConverterOnAnyThreadCount) {
  NestJob job;
  const std::vector<Sticker> stickers{
      three_stickers()[0],
      {{"######################", "######################"}, kBlue},  // wider than the sheet
  };
  job.dir.write("stickers.pdf", sticker_book(stickers));
  const fs::path pdftopng = job.dir.write("pdftopng", testing::kPdftopngStandIn, true);
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 15, \"paperHeight\": 30, \"leftMargin\": 0, "
                "\"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, \"padding\": 0, "
                "\"pixelsPerPoint\": 0, \"rotations\": 2}]");
  std::string first;
  for (int cpus : {1, 8}) {
    SCOPED_TRACE(cpus);
    cpu_set_t set, saved;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&set);
    for (int c = 0; c < cpus; ++c) CPU_SET(static_cast<std::size_t>(c), &set);
    sched_setaffinity(0, sizeof set, &set);
    fs::remove(job.dir.path() / "out.pdf");
    auto run = job.impose({"-j", "nest.json", "stickers.pdf", "-o", "out.pdf"},
                          {"TAVELKIN_TO_PNG=" + pdftopng.string()});
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_EQ(run.status, 0) << run.err;
    job.check("out.pdf");
    const std::string bytes = read_file(job.dir.path() / "out.pdf");
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_EQ(bytes, first);
    }
    EXPECT_TRUE(job.tmp_is_empty());
  }
  const std::string info = job.tool("pdfinfo -box -f 1 -l 2 out.pdf");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // The L packs best on the sheet turned: a landscape media box shown with
  // /Rotate 90. The bar goes on the upright sheet, turned itself.
  EXPECT_NE(info.find("Page    1 rot:   90"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 MediaBox:      0.00     0.00    30.00    15.00"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Page    2 rot:   0"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 MediaBox:      0.00     0.00    15.00    30.00"),
            std::string::npos)
      << info;
  // Seven turned bars side by side fill the 15-point width.
  const auto counts = job.colour_counts("out.pdf");
  EXPECT_NEAR(counts.count(kBlue) ? counts.at(kBlue) : 0, 7.0 * inked(stickers[1]),
              0.03 * 7 * inked(stickers[1]));
  // The computed resolution is what the output embeds: 800 / 15.
  const auto steps = job.tool("qpdf --show-attachment=TavelkinSteps.json out.pdf");
  EXPECT_NE(steps.find("\"pixelsPerPoint\": 53.333333333333336"), std::string::npos) << steps;
}

// A printable annotation is drawn into its page's form through its own
// appearance; every sheet lists that appearance beside the page's form.
TEST(Nest, FlattenedAnnotationsAreInTheSheetResources) {
  NestJob job;
  const std::string appearance = "0 0 1 rg 0 0 4 4 re f";
  const std::string pdf = pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] /Contents 4 0 R /Annots [5 0 R] >>",
       "<< /Length 22 >>\nstream\n1 0 0 rg 0 0 8 8 re f\nendstream",
       "<< /Type /Annot /Subtype /Square /Rect [2 2 6 6] /F 4 /AP << /N 6 0 R >> >>",
       "<< /Type /XObject /Subtype /Form /BBox [0 0 4 4] /Length " +
           std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "\nendstream"});
  job.dir.write("annotated.pdf", pdf);
  job.dir.write("a.png", ops::test::sticker_png({"########", "########", "########", "########",
                                                 "########", "########", "########", "########"}));
  job.dir.write(
      "nest.json",
      "[{\"kind\": \"Nest\", \"paperWidth\": 20, \"paperHeight\": 20, \"repeat\": \"copyCount\", "
      "\"copyCount\": 2, \"leftMargin\": 0, \"topMargin\": 0, \"rightMargin\": 0, "
      "\"bottomMargin\": 0, "
      "\"padding\": 0, \"pixelsPerPoint\": 1.0, \"pagePng\": [\"a.png\"]}]");
  auto run = job.impose({"-j", "nest.json", "annotated.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  job.check("annotated-tavelkin.pdf");
  // Rendering finds every XObject the content names (x1 and x1-a1), and
  // the appearance shows on both copies.
  const std::string render = job.tool("pdftocairo -png -r 72 annotated-tavelkin.pdf shown 2>&1");
  EXPECT_EQ(render.find("Error"), std::string::npos) << render;
  const auto counts = job.colour_counts("annotated-tavelkin.pdf");
  EXPECT_NEAR(counts.count(kBlue) ? counts.at(kBlue) : 0, 2 * 16.0, 2.0);
}

// An image input is a document made in memory: the converter gets it as a
// file of the working folder, and the output keeps the image's name.
TEST(Nest, ImageInputThroughTheConverter) {
  NestJob job;
  job.dir.write("label.png", ops::test::sticker_png({"..##..", ".####.", "######", "######"},
                                                    {{'#', Rgb{255, 0, 0}}}));
  const fs::path pdftopng = job.dir.write("pdftopng", testing::kPdftopngStandIn, true);
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 20, \"paperHeight\": 20, \"leftMargin\": 1, "
                "\"topMargin\": 1, \"rightMargin\": 1, \"bottomMargin\": 1, \"padding\": 1, "
                "\"pixelsPerPoint\": 0}]");
  auto run = job.impose({"-j", "nest.json", "label.png"}, {"TAVELKIN_TO_PNG=" + pdftopng.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading label.png...\nWrote label-tavelkin.pdf.\n");
  job.check("label-tavelkin.pdf");
  EXPECT_GT(job.colour_counts("label-tavelkin.pdf")[kRed], 5 * 18.0);
  EXPECT_TRUE(job.tmp_is_empty());
}

TEST(Nest, RefusedSettingsLeaveNoFile) {
  NestJob job;
  job.dir.write("stickers.pdf", sticker_book(three_stickers()));
  job.dir.write("blank.png", ops::test::sticker_png({"...", "..."}));
  const std::string common =
      "\"leftMargin\": 0, \"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, "
      "\"padding\": 0, \"pixelsPerPoint\": 1.0";
  struct Case {
    const char* name;
    std::string step;
    std::string error;
  };
  const Case cases[] = {
      {"all pages blank",
       "\"paperWidth\": 50, \"paperHeight\": 50, \"pagePng\": [\"blank.png\", \"blank.png\"], " +
           common,
       "Error: step 1 (Nest): Every page to nest is blank: no page has a visible sticker shape\n"},
      {"more files than pages",
       "\"paperWidth\": 50, \"paperHeight\": 50, \"pagePng\": [\"blank.png\", \"blank.png\", "
       "\"blank.png\", "
       "\"blank.png\"], " +
           common,
       "Error: step 1 (Nest): 4 pagePng files are listed for the 3 pages of the documents to nest\n"},
      {"endless roll",
       "\"mediaFormat\": \"roll\", \"rollWidth\": 50, \"pagePng\": [\"blank.png\"], " + common,
       "Error: step 1 (Nest): A roll cannot be nested with \"repeat\": \"fillSheet\""},
      {"no converter", "\"paperWidth\": 50, \"paperHeight\": 50, " + common,
       "Error: step 1 (Nest): Tavelkin's Stickers tool needs a way to convert PDFs to PNGs.\n"},
      {"palette file",
       "\"paperWidth\": 50, \"paperHeight\": 50, \"pagePng\": [\"palette.png\"], " + common,
       "Error: step 1 (Nest): Reading "},
  };
  job.dir.write("palette.png",
                ops::test::encode_png(2, 1, PNG_COLOR_TYPE_PALETTE, std::string(2, '\0')));
  // The decoder's words come last, what to do above them.
  const std::string palette_causes =
      "palette.png\n\nCaused by:\n    0: a palette (indexed) PNG cannot be a sticker: save it as "
      "32-bit RGBA, for example with ImageMagick: convert in.png PNG32:out.png\n    1: "
      "Unsupported color_type=3\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job.dir.write("nest.json", "[{\"kind\": \"Nest\", " + c.step + "}]");
    auto run = job.impose({"-j", "nest.json", "stickers.pdf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.error, 0), 0U) << run.err;
    if (std::string_view(c.name) == "palette file") {
      EXPECT_TRUE(run.err.ends_with(palette_causes)) << run.err;
    }
    EXPECT_FALSE(fs::exists(job.dir.path() / "stickers-tavelkin.pdf"));
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

// A sticker larger than the printable area (600 points on A4 less 28-point
// margins) gets a sheet of its own, placed as before, past the margin and
// the paper's edge; the user is warned on standard error, or in the log when
// one is kept, and the output is the same either way.
TEST(Nest, AStickerLargerThanThePrintableAreaIsWarnedOnce) {
  NestJob job;
  job.dir.write("big.pdf",
                pdf_of({"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >>",
                        "<< /Length 25 >>\nstream\n0 0 1 rg 0 0 600 600 re f\nendstream"}));
  // Grey and alpha, every pixel opaque.
  job.dir.write("big.png", ops::test::encode_png(600, 600, PNG_COLOR_TYPE_GRAY_ALPHA,
                                                 std::string(600 * 600 * 2, '\xff')));
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 595, \"paperHeight\": 842, "
                "\"leftMargin\": 28, \"topMargin\": 28, \"rightMargin\": 28, "
                "\"bottomMargin\": 28, \"padding\": 0, \"pixelsPerPoint\": 1.0, "
                "\"pagePng\": [\"big.png\"]}]");
  const std::string warning =
      "step 1 (Nest): big.pdf: page 1: 1 sticker is larger than the printable area (600 x 600 in "
      "539 x 786); it extends past the paper: use larger paper, smaller margins or smaller "
      "stickers";

  auto quiet = job.impose({"-j", "nest.json", "big.pdf", "-o", "quiet.pdf"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "Reading big.pdf...\nWrote quiet.pdf.\n");
  EXPECT_EQ(quiet.err, "Warning: " + warning + "\n");
  job.check("quiet.pdf");
  // The sticker runs from the left margin, under the top one, past the
  // right edge of the paper (595 wide).
  std::string json = job.tool("qpdf --json=2 --json-key=qpdf quiet.pdf");
  json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\n'; }),
             json.end());
  EXPECT_NE(json.find("\"/TrimBox\":[28,214,628,814]"), std::string::npos) << json;

  auto logged =
      job.impose({"-j", "nest.json", "big.pdf", "-o", "logged.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(logged.status, 0) << logged.err;
  EXPECT_EQ(logged.err, "");
  const std::size_t at = logged.out.find(" WARN  [ops::runner] " + warning + "\n");
  EXPECT_NE(at, std::string::npos) << logged.out;
  EXPECT_EQ(read_file(job.dir.path() / "quiet.pdf"), read_file(job.dir.path() / "logged.pdf"));
}

// The stickers' pages run on from one input to the next: the warning names
// the input and its own page of the first large sticker.
TEST(Nest, TheWarningNamesTheFileAndPageOfTheFirstLargeSticker) {
  NestJob job;
  const std::vector<std::string_view> small(20, std::string_view("####################"));
  job.dir.write("small.pdf", sticker_book({Sticker{small, kRed}}));
  job.dir.write("two.pdf", pdf_of({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 90] >>"}));
  job.dir.write("small.png", ops::test::encode_png(20, 20, PNG_COLOR_TYPE_GRAY_ALPHA,
                                                   std::string(20 * 20 * 2, '\xff')));
  job.dir.write("big.png", ops::test::encode_png(90, 90, PNG_COLOR_TYPE_GRAY_ALPHA,
                                                 std::string(90 * 90 * 2, '\xff')));
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 100, \"paperHeight\": 100, "
                "\"leftMargin\": 10, \"topMargin\": 10, \"rightMargin\": 10, "
                "\"bottomMargin\": 10, \"padding\": 0, \"pixelsPerPoint\": 1.0, "
                "\"pagePng\": [\"small.png\", \"small.png\", \"big.png\"]}]");
  auto run = job.impose({"-j", "nest.json", "small.pdf", "two.pdf", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "Warning: step 1 (Nest): two.pdf: page 2: 1 sticker is larger than the printable area "
            "(90 x 90 in 80 x 80); it reaches into the margins: use larger paper, smaller margins "
            "or smaller stickers\n");
  job.check("out.pdf");
}

}  // namespace
}  // namespace cli
