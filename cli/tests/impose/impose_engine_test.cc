// The imposing steps end to end: numbered books through `tavelkin impose`,
// every sheet face read back with pdftotext -bbox and checked by qpdf, the
// manifest read as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "impose_job.h"
#include "run_program.h"
#include "support/numbered_sheets.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using Faces = std::vector<std::vector<int>>;

// The mark and bleed keys that step() puts at the end of its object, with marks off and no bleeds.
// It is the inside of a JSON object: no braces and no comma at the end, because step() writes the
// comma before it and the closing brace after it.
constexpr const char* kNoMarks =
    R"("cropMarks": false, "centerMarks": false, "lineLength": 12.0, "lineThickness": 0.5,
       "lineDistance": 3.0, "fourColorBlack": true, "bleeds": "noBleeds",
       "fixedBleedLeft": 0.0, "fixedBleedTop": 0.0)";

// A step on A5-like pages of 200 x 300 with 20-point margins and gutters.
std::string step(const std::string& kind, const std::string& keys) {
  // `keys` lands between two commas, so it must hold at least one key and end without a comma. The
  // result is a list of one step. Paper sizes in the cases follow from the margins and gutters
  // here: two columns take 20 + 200 + 20 + 200 + 20 = 460 points, two rows 20 + 300 + 20 + 300 +
  // 20 = 680, and four columns 900.
  return "[{\"kind\": \"" + kind + "\", " + keys +
         R"(, "center": false, "leftMargin": 20.0, "topMargin": 20.0,
            "verticalGutterWidth": 20.0, "horizontalGutterWidth": 20.0, )" +
         kNoMarks + "}]";
}

TEST(ImposeSteps, FacesAsRead) {
  struct Case {
    const char* what;
    int pages;
    std::string steps;
    // One inner list per sheet face in output order, holding the page numbers as they are read
    // from the face; an empty list is a blank face.
    Faces faces;
  };
  // Repeat 3 of 3 pages makes 9 copies for 8 positions, so the last 3 falls on a second face.
  // Cards fill a face with one page, and the third page's sheet gets a blank back. With one sheet
  // per saddle a booklet of 8 is two saddles of 4 pages, hence 4 beside 1 and then 8 beside 5.
  // With two sheets a saddle holds 8 pages, and right to left swaps each pair: 1 beside 8, not 8
  // beside 1.
  const Case cases[] = {
      {"grid 2x2 stack, double-sided, repeat 2 in place", 4,
       step("Grid", R"("paperWidth": 460, "paperHeight": 680, "columns": 2, "rows": 2,
             "pageOrder": "stack", "doubleSided": true, "newStackOrder": true, "repeat": 2)"),
       {{1, 1, 3, 3}, {2, 2, 4, 4}}},
      {"grid 4x2 sequential single-sided with repeat", 3,
       step("Grid", R"("paperWidth": 900, "paperHeight": 680, "columns": 4, "rows": 2,
             "doubleSided": false, "repeat": 3)"),
       {{1, 1, 1, 2, 2, 2, 3, 3}, {3}}},
      {"cards double-sided", 3,
       step("Cards", R"("paperWidth": 460, "paperHeight": 680, "doubleSided": true)"),
       {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {}}},
      {"booklet of 8, one sheet per saddle", 8,
       step("Booklet", R"("paperWidth": 460, "paperHeight": 340)"),
       {{4, 1}, {2, 3}, {8, 5}, {6, 7}}},
      {"booklet of 16, two sheets per saddle, right to left", 16,
       step("Booklet", R"("paperWidth": 460, "paperHeight": 340, "sheetsPerSaddle": 2,
             "direction": "rightToLeft")"),
       {{1, 8}, {7, 2}, {3, 6}, {5, 4}, {9, 16}, {15, 10}, {11, 14}, {13, 12}}},
      {"monkey in stack order", 5,
       step("Monkey", R"("paperWidth": 460, "paperHeight": 680, "pageOrder": "stack",
             "doubleSided": false)"),
       {{1, 3, 5}, {2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const testing::ImposeRun run = testing::impose_numbered(dir, c.pages, c.steps);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const auto check = corvel::testing::qpdf_check(run.output);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(ops::testing::face_pages(run.output), c.faces);
    // The manifest names the same pages on the same faces.
    ASSERT_TRUE(run.manifest.is_object());
    // One input and no Split give one output file, so its pages are the sheet faces of the whole
    // run.
    const auto& pages = run.manifest["outFiles"][0]["pages"];
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test here.
    ASSERT_EQ(pages.size(), c.faces.size());
    for (std::size_t i = 0; i < c.faces.size(); ++i) {
      std::vector<int> sources;
      // A blank face may come without the key; the empty array then stands for no sources, which
      // the fourth face of the cards case expects.
      for (const auto& s : pages[i].value("sourcePages", nlohmann::json::array())) {
        sources.push_back(s["pageNumber"].get<int>());
      }
      std::vector<int> expected = c.faces[i];
      // Position on the face was settled by the text comparison above. Sorting leaves the numbers
      // and how often each occurs, so a face of four 1s still needs four sources.
      std::sort(expected.begin(), expected.end());
      std::sort(sources.begin(), sources.end());
      EXPECT_EQ(sources, expected) << "face " << i + 1;
    }
  }
}

// A booklet face is cut as one block: the union of its two pages.
TEST(ImposeSteps, BookletCutsEachFaceAsOneBlock) {
  testing::TempDir dir;
  const testing::ImposeRun run = testing::impose_numbered(dir, 4, step("Booklet", R"("paperWidth": 460, "paperHeight": 340,
                                                   "doubleSided": true)"));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto& pages = run.manifest["outFiles"][0]["pages"];
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) {
    ASSERT_EQ(page["cutBlocks"].size(), 1u);
    // The block spans both pages and the gutter between them: 200 + 20 + 200 = 420 wide and 300
    // high. Its matrix only shifts it by the left and top margins of 20.
    EXPECT_EQ(page["cutBlocks"][0]["BlockSize"], nlohmann::json::parse("[420.0, 300.0]"));
    EXPECT_EQ(page["cutBlocks"][0]["BlockTrf"],
              nlohmann::json::parse("[1.0, 0.0, 0.0, 1.0, 20.0, 20.0]"));
  }
  EXPECT_EQ(pages[1]["face"], "back");
}

// What the engine refuses ends the run with status 1 and no output file.
TEST(ImposeSteps, RefusalsLeaveNoOutput) {
  struct Case {
    const char* what;
    int pages;
    std::string steps;
    const char* message;
  };
  // The cell of -15 x 310 comes from taking two margins and one gutter off the paper and halving
  // the rest: (30 - 40 - 20) / 2 = -15 and (680 - 40 - 20) / 2 = 310. The repeat case asks for 50
  // times 2147483647 copies, far past 32 bits, and must end in the limit's message. The monkey
  // appears twice without pages because its one-sided and step-and-repeat forms are set by
  // different keys.
  const Case cases[] = {
      {"a grid without columns and rows", 3,
       step("Grid", R"("paperWidth": 460, "paperHeight": 680)"),
       "Error: step 1 (Grid): book.pdf: The sheet has no position for a page: columns and rows must be at least 1 "
       "(columns 0, rows 0)\n"},
      {"a repeat beyond the limit", 50,
       step("Grid", R"("paperWidth": 460, "paperHeight": 680, "columns": 2, "rows": 2,
             "repeat": 2147483647, "doubleSided": false)"),
       "Error: step 1 (Grid): book.pdf: The sheets would hold more than 349525 pages; lower "
       "repeat or the number of "
       "positions per sheet\n"},
      {"margins wider than the paper", 2,
       step("Grid", R"("paperWidth": 30, "paperHeight": 680, "columns": 2, "rows": 2,
             "scale": true)"),
       "Error: step 1 (Grid): book.pdf: Cannot scale the pages to a cell of -15 x 310: the margins and gutters leave "
       "no room on the sheet\n"},
      {"a document without pages", 0,
       step("Booklet", R"("paperWidth": 460, "paperHeight": 340)"),
       "Error: step 1 (Booklet): book.pdf: The document has no pages to impose\n"},
      {"a one-sided monkey of a document without pages", 0,
       step("Monkey", R"("paperWidth": 460, "paperHeight": 340, "doubleSided": false)"),
       "Error: step 1 (Monkey): book.pdf: The document has no pages to impose\n"},
      {"a step-and-repeat monkey of a document without pages", 0,
       step("Monkey", R"("paperWidth": 460, "paperHeight": 340, "pageOrder": "stepAndRepeat")"),
       "Error: step 1 (Monkey): book.pdf: The document has no pages to impose\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::expect_refusal(c.pages, c.steps, c.message);
  }
}

}  // namespace
}  // namespace cli
