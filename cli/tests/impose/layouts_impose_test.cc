// Monkey, NupBook and Calendar end to end: numbered books through
// `tavelkin impose`, faces read with pdftotext, boxes with pdfinfo, the
// manifest as JSON; refusals end the run without an output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "impose_job.h"
#include "run_program.h"
#include "support/numbered_sheets.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using Faces = std::vector<std::vector<int>>;

// monkey_step fills the two markers: %ORDER% stands in quotes and stays a JSON string, %REPEAT%
// has none and becomes a number. With pages of 200 x 300 the paper takes two a face: 10 + 200 + 10
// + 200 = 420 of 450 across, where a third would need 630, and 20 + 300 = 320 of 340 down.
constexpr const char* kMonkey =
    R"([{"kind": "Monkey", "paperWidth": 450, "paperHeight": 340, "pageOrder": "%ORDER%",
         "doubleSided": false, "repeat": %REPEAT%, "center": false, "leftMargin": 10,
         "topMargin": 20, "verticalGutterWidth": 10, "horizontalGutterWidth": 10,
         "cropMarks": false, "centerMarks": false, "lineLength": 0, "lineThickness": 0,
         "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds",
         "fixedBleedLeft": 0, "fixedBleedTop": 0}])";

std::string monkey_step(const std::string& order, int repeat) {
  std::string s = kMonkey;
  // The counts 7 and 8 are the lengths of the markers, so a marker respelled in the template needs
  // both its name and its length changed here. One that is not found makes replace throw
  // std::out_of_range.
  s.replace(s.find("%ORDER%"), 7, order);
  s.replace(s.find("%REPEAT%"), 8, std::to_string(repeat));
  return s;
}

// Compares the page numbers on the faces with a full list, so the order within a face counts as
// well as the number of faces. A failed ASSERT leaves the whole test, and the cases after it do
// not run.
TEST(ImposeLayouts, MonkeyThroughTheRunner) {
  struct Case {
    const char* what;
    int pages;
    std::string steps;
    Faces faces;
  };
  // Sequential order with repeat 2 places each page twice before the next, 1 1 2 2, and so gives
  // the same faces as step and repeat with repeat 1, where one page fills the sheet.
  const Case cases[] = {
      {"sequential, two a sheet", 3, monkey_step("sequential", 1), {{1, 2}, {3}}},
      {"sequential, repeat 2", 2, monkey_step("sequential", 2), {{1, 1}, {2, 2}}},
      {"sequential, repeat -1 as 1", 3, monkey_step("sequential", -1), {{1, 2}, {3}}},
      {"step and repeat", 2, monkey_step("stepAndRepeat", 1), {{1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const testing::ImposeRun run = testing::impose_numbered(dir, c.pages, c.steps);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(corvel::testing::qpdf_check(run.output).status, 0);
    EXPECT_EQ(ops::testing::face_pages(run.output), c.faces);
    // The manifest has one page entry per face, so its count must agree with the faces read from
    // the file.
    EXPECT_EQ(run.pages.size(), c.faces.size());
  }
}

// The manifest describes the real sheet: the media box of every face is
// the one the file holds, not the paper of the inner passes.
TEST(ImposeLayouts, NupBookManifestHoldsTheSheet) {
  testing::TempDir dir;
  const testing::ImposeRun run = testing::impose_numbered(dir, 16, R"([{"kind": "NupBook", "nup": 4,
      "binding": "perfect", "bindingGutterWidth": 10, "bindingGutterCreep": 0,
      "otherGutterWidth": 20, "otherGutterCreep": 0, "creepDir": "outward",
      "direction": "leftToRight", "leftMargin": 15, "topMargin": 25, "cropMarks": false,
      "centerMarks": false, "lineLength": 0, "lineThickness": 0, "lineDistance": 0,
      "fourColorBlack": false, "whiteBorder": false, "marksInGutters": false,
      "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0}])");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(corvel::testing::qpdf_check(run.output).status, 0);
  // Sets leave the places of the pages on a face unchecked; only which pages share a face matters
  // here.
  std::vector<std::set<int>> faces;
  for (const auto& face : ops::testing::face_pages(run.output)) {
    faces.emplace_back(face.begin(), face.end());
  }
  // A sheet of nup 4 holds 8 pages, 4 a face, so 16 pages make 2 sheets. With perfect binding they
  // follow one another: the second holds 9 to 16, each number 8 more than its counterpart on the
  // first.
  EXPECT_EQ(faces, (std::vector<std::set<int>>{
                       {1, 4, 5, 8}, {2, 3, 6, 7}, {9, 12, 13, 16}, {10, 11, 14, 15}}));
  const std::string info =
      corvel::testing::run_tool("pdfinfo -box -f 1 -l 4 " + corvel::testing::quoted(run.output))
          .output;
  // Must stop the test on a mismatch, because the loop indexes four entries.
  ASSERT_EQ(run.pages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& box = run.pages[i]["mediaBox"];
    // pdfinfo pads the page number to a fixed width, so this spacing fits one-digit pages only.
    const std::string key = "Page    " + std::to_string(i + 1) + " MediaBox: ";
    const auto at = info.find(key);
    ASSERT_NE(at, std::string::npos) << info;
    std::istringstream in(info.substr(at + key.size()));
    double x0, y0, x1, y1;
    in >> x0 >> y0 >> x1 >> y1;
    // pdfinfo prints boxes with two decimals, so the manifest's finer values can differ from them
    // by rounding.
    EXPECT_NEAR(box[0].get<double>(), x0, 1e-2);
    EXPECT_NEAR(box[1].get<double>(), y0, 1e-2);
    EXPECT_NEAR(box[2].get<double>(), x1, 1e-2);
    EXPECT_NEAR(box[3].get<double>(), y1, 1e-2);
    // Four pages of 200 x 300 two by two with gutters, and the margins.
    EXPECT_GT(x1 - x0, 400);
  }
}

// What the steps reference says of NupBook sheets: one cut block per folded
// unit (a spread of two pages), sheets built around the middle of their
// pages, /Rotate 90 on the fronts and 270 on the backs after an even
// number of folds, and JDF sheets named by their page number in the output.
TEST(ImposeLayouts, NupBookSheetsAsTheReferenceSays) {
  struct Case {
    int nup;
    std::size_t blocks;  // per face
    // Expected rotation of the front, one space, then that of the back; split at that space below.
    const char* rotations;
  };
  // The blocks are nup / 2, as each holds two pages. Nup 2, 4, 8 and 16 take one, two, three and
  // four folds, so 4 and 16 are the even ones that expect a rotation.
  for (const Case& c :
       {Case{2, 1, "0 0"}, Case{4, 2, "90 270"}, Case{8, 4, "0 0"}, Case{16, 8, "90 270"}}) {
    SCOPED_TRACE(c.nup);
    testing::Job job;
    // A sheet takes 2 x nup pages, so 4 x nup makes two sheets, or four faces, in every case; nup
    // 16 needs 64 pages.
    job.dir.write("book.pdf", ops::testing::numbered_book(4 * c.nup, 200, 300));
    job.dir.write("steps.json", R"([{"kind": "NupBook", "nup": )" + std::to_string(c.nup) +
                                    R"(, "binding": "saddle", "bindingGutterWidth": 0,
      "bindingGutterCreep": 0, "otherGutterWidth": 10, "otherGutterCreep": 0,
      "creepDir": "outward", "direction": "leftToRight", "leftMargin": 20, "topMargin": 20,
      "cropMarks": false, "centerMarks": false, "lineLength": 0, "lineThickness": 0,
      "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds",
      "fixedBleedLeft": 0, "fixedBleedTop": 0}])");
    const auto run =
        job.impose({"-j", "steps.json", "book.pdf", "-o", "out.pdf", "-m", "m.json", "-c"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto manifest = nlohmann::json::parse(testing::read_file(job.dir.path() / "m.json"));
    const auto& pages = manifest["outFiles"][0]["pages"];
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& page : pages) {
      ASSERT_EQ(page["cutBlocks"].size(), c.blocks);
      for (const auto& block : page["cutBlocks"]) {
        // Two pages of 200 side by side with a binding gutter of 0 make 400, by one page height of
        // 300. The other gutter of 10 is not part of a block.
        EXPECT_EQ(block["BlockSize"], nlohmann::json::parse("[400.0, 300.0]"));
      }
      // A box centred on the origin has its lower left corner below zero on both axes.
      EXPECT_LT(page["mediaBox"][0].get<double>(), 0);
      EXPECT_LT(page["mediaBox"][1].get<double>(), 0);
    }
    const std::string info =
        corvel::testing::run_tool("pdfinfo -f 1 -l 2 " +
                                  corvel::testing::quoted(job.dir.path() / "out.pdf"))
            .output;
    const std::string rot = c.rotations;
    EXPECT_NE(info.find("Page    1 rot:   " + rot.substr(0, rot.find(' '))), std::string::npos);
    EXPECT_NE(info.find("Page    2 rot:   " + rot.substr(rot.find(' ') + 1)), std::string::npos);
    const std::string jdf = testing::read_file(job.dir.path() / "out.pdf.jdf");
    // Output pages 1 and 3 are the fronts of the two sheets and give them their names; page 2 is
    // the back of the first and must name none.
    for (const char* part : {"<Sheet Name=\"Sheet1\">", "<Sheet Name=\"Sheet3\">",
                             "<Part SheetName=\"Sheet3\" />", "<Layout ID=\"Layout2\""}) {
      EXPECT_NE(jdf.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(jdf.find("Sheet2"), std::string::npos);
    // Block numbers run on from the first sheet to the second, so nup 16 with 8 blocks a face
    // reaches Block16. The closing quote in the search keeps Block1 from matching Block16.
    const std::string last = "BlockName=\"Block" + std::to_string(2 * c.blocks) + "\"";
    EXPECT_NE(jdf.find(last), std::string::npos) << last;
  }
}

TEST(ImposeLayouts, RefusalsLeaveNoOutput) {
  // Starts with a comma and closes the step and the list, so each case writes only the opening up
  // to its own nup.
  const std::string nup_tail = R"(, "binding": "perfect", "bindingGutterWidth": 0,
      "bindingGutterCreep": 0, "otherGutterWidth": 0, "otherGutterCreep": 0,
      "creepDir": "outward", "direction": "leftToRight", "leftMargin": 0, "topMargin": 0,
      "cropMarks": false, "centerMarks": false, "lineLength": 0, "lineThickness": 0,
      "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds",
      "fixedBleedLeft": 0, "fixedBleedTop": 0}])";
  const std::string calendar = R"([{"kind": "Calendar", "paperWidth": 842.0,
      "paperHeight": 595.0, "pageOrder": "sequential", "doubleSided": true, "repeat": 1,
      "newStackOrder": false, "sheetsPerSaddle": 0, "fillLastSaddle": false, "center": true,
      "leftMargin": 0.0, "topMargin": 0.0, "verticalGutterWidth": 0.0,
      "horizontalGutterWidth": 0.0, "pageCreep": 0.0, "creepDir": "outward",
      "layout": "grid", "columns": 2, "rows": 1, "direction": "leftToRight", "scale": false,
      "preserveAspectRatio": false, "cropMarks": false, "centerMarks": false,
      "lineLength": 0.0, "lineThickness": 0.0, "lineDistance": 0.0, "fourColorBlack": false,
      "whiteBorder": false, "marksInGutters": true, "bleeds": "noBleeds",
      "fixedBleedLeft": 0.0, "fixedBleedTop": 0.0, "rotateBooklet": false,
      "rotateBackCover": false, "inputLayout": "fullSheet"}])";
  struct Case {
    const char* what;
    int pages;
    std::string steps;
    const char* message;
  };
  // Each message is the full line, with step number, kind and input name. The nup of 4999999 is
  // padded to two faces, 2 x 4999999 = 9999998 pages; 15 calendar pages are one past the limit of
  // 14; and 20 x 2147483647 is a product that no 32-bit integer holds.
  const Case cases[] = {
      {"nup 0", 4, R"([{"kind": "NupBook", "nup": 0)" + nup_tail,
       "Error: step 1 (NupBook): book.pdf: NupBook needs an \"nup\" of at least 1 (found 0)\n"},
      {"nup on no pages", 0, R"([{"kind": "NupBook", "nup": 2)" + nup_tail,
       "Error: step 1 (NupBook): book.pdf: NupBook found no pages in the document\n"},
      {"nup past what memory holds", 3, R"([{"kind": "NupBook", "nup": 4999999)" + nup_tail,
       "Error: step 1 (NupBook): book.pdf: NupBook with an \"nup\" of 4999999 pads 3 pages to "
       "9999998 and imposes them in 22 stages, which would need about 356445 MB, more than the "
       "512 MB a step may use\n"},
      {"a full-sheet calendar of 15 pages", 15, calendar,
       "Error: step 1 (Calendar): book.pdf: fullSheet calendars take at most 14 pages; found 15\n"},
      {"a huge repeat", 20, monkey_step("sequential", 2147483647),
       "Error: step 1 (Monkey): book.pdf: 20 pages repeated 2147483647 times would place more "
       "than 349525 pages\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::expect_refusal(c.pages, c.steps, c.message);
  }
}

}  // namespace
}  // namespace cli
