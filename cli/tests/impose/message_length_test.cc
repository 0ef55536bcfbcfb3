// A user's long text is quoted in part: a page range of 200000 items that
// cannot be read, or one of a million items, gives an error of three lines
// on standard error and in the manifest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "impose_job.h"
#include "run_program.h"

namespace cli {
namespace {

using testing::Job;

TEST(MessageLength, AMillionItemPageRange) {
  std::string items;
  std::size_t within_budget = 0;  // the first 200000 items
  for (int i = 1; i <= 1'000'000; ++i) {
    items += std::to_string(i) + ",";
    if (i == 200'000) within_budget = items.size();
  }
  struct Case {
    std::string range;
    std::string start;  // the error's first line
  };
  for (const Case& c : {
           Case{items.substr(0, within_budget) + " foo", "Error: step 1 (Shuffle): book.pdf: I'm confused here:\n"},
           Case{items, "Error: step 1 (Shuffle): book.pdf: This gives more than 262144 pages:\n"},
       }) {
    SCOPED_TRACE(c.start);
    Job job;
    job.book("book.pdf", 2);
    job.dir.write("steps.json",
                  "[{\"kind\": \"Shuffle\", \"pageRange\": \"" + c.range + "\"}]");
    auto run = job.impose({"-j", "steps.json", "book.pdf", "-m", "m.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.err.size(), 1024U);
    EXPECT_EQ(run.err.rfind(c.start, 0), 0U) << run.err;
    EXPECT_NE(run.err.find(" (" + std::to_string(c.range.size()) + " characters)\n"),
              std::string::npos)
        << run.err;
    const auto manifest = nlohmann::json::parse(testing::read_file(job.dir.path() / "m.json"));
    ASSERT_EQ(manifest["errors"].size(), 1U);
    const std::string error = manifest["errors"][0];
    EXPECT_LT(error.size(), 1024U);
    EXPECT_EQ("Error: " + error + "\n", run.err);
  }
}

// A step's filePath too long to be any file's name is quoted in part.
TEST(MessageLength, APastedFilePath) {
  Job job;
  job.book("book.pdf", 2);
  const std::string pasted(1'000'000, 'a');
  job.dir.write("steps.json", "[{\"kind\": \"InsertPages\", \"filePath\": \"" + pasted +
                                  "\", \"insertBeforePage\": 1}]");
  auto run = job.impose({"-j", "steps.json", "book.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: Opening " + std::string(200, 'a') +
                         "… (1000000 characters)\n\nCaused by:\n    File name too long (os error "
                         "36)\n");
}

// The text keys that name files, and a font name of 10 MB pasted by
// mistake, through the program: the error on standard error quotes the
// text in part, with its length, in under 2 KB. (Every other text key is
// tested where the steps run.)
TEST(MessageLength, FileNamesAndAPastedFontName) {
  struct Case {
    const char* key;
    std::string step;  // "@" stands for the long text
    std::size_t length;
  };
  const Case cases[] = {
      {"InsertPages filePath", R"({"kind": "InsertPages", "filePath": "@", "insertBeforePage": 1})",
       10'000},
      {"Overlay filePath",
       R"({"kind": "Overlay", "leftPadding": 0, "topPadding": 0, "filePath": "@",
           "blendMode": "multiply", "repeat": true, "opacityPercent": 50})",
       10'000},
      {"Nest pagePng",
       R"({"kind": "Nest", "paperWidth": 100, "paperHeight": 100, "leftMargin": 0,
           "topMargin": 0, "rightMargin": 0, "bottomMargin": 0, "padding": 0,
           "pixelsPerPoint": 1, "pagePng": ["@"]})",
       10'000},
      {"HeaderFooter fontName",
       R"({"kind": "HeaderFooter", "fontSizeInPoints": 9, "row": "bottom", "column": "center",
           "alternateSides": false, "margins": 18, "text": "p", "fontName": "@"})",
       10'000'000},
  };
  Job job;
  job.book("book.pdf", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string step = c.step;
    step.replace(step.find('@'), 1, std::string(c.length, 'a'));
    job.dir.write("steps.json", "[" + step + "]");
    auto run = job.impose({"-j", "steps.json", "book.pdf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.err.size(), 2048U) << run.err.substr(0, 2048);
    // A file name is shown with the folder the program joined it to.
    EXPECT_NE(run.err.find(std::string(100, 'a') + "\u2026"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" characters)"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace cli
