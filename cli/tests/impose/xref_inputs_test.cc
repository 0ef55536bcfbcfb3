// Inputs whose cross-reference data are out of the ordinary: a hybrid
// update, a chain of sections that breaks, and object numbers and
// generations beyond what PDF allows. A run
// reads them as other readers do, or refuses them with the reason; it never
// writes a file that loses an object or that readers refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "impose_job.h"
#include "support/geometry_pages.h"
#include "support/hybrid_update_file.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;

constexpr const char* kReverse = R"([{"kind": "Shuffle", "pageRange": "last-1"}])";
constexpr const char* kBooklet = R"([{"kind": "Booklet", "paperWidth": 1275.591,
  "paperHeight": 907.087, "center": true, "leftMargin": 36, "topMargin": 36,
  "verticalGutterWidth": 0, "cropMarks": false, "centerMarks": false, "lineLength": 14,
  "lineThickness": 0.5, "lineDistance": 8.5, "fourColorBlack": true, "bleeds": "noBleeds",
  "fixedBleedLeft": 0, "fixedBleedTop": 0}])";

TEST(XrefInputs, HybridUpdateIsReadAsItsUpdateSays) {
  Job job;
  const fs::path in = job.dir.write("in.pdf", corvel::cos::testing::hybrid_update_file());
  const corvel::testing::ToolRun check = corvel::testing::qpdf_check(in);
  ASSERT_EQ(check.status, 0) << check.output;
  job.dir.write("steps.json", kReverse);
  const testing::RunResult run = job.impose({"-j", "steps.json", "in.pdf", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("out.pdf"), std::vector<std::string>{"New"});
  EXPECT_EQ(ops::testing::pdfinfo_box(job.dir.path() / "out.pdf", 1, "MediaBox"),
            (std::vector<double>{0, 0, 200, 350}));
}

// A hybrid update whose cross-reference stream's /Prev names the stream
// itself: the chain breaks there, and what the sections read before the
// break say wins over the older page the rebuild finds in the file. Page 1
// is 300 x 400, as other readers read it, and a reverse puts it last.
TEST(XrefInputs, BrokenChainKeepsTheNewestPage) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  Job job;
  job.dir.write("reverse.json", kReverse);
  const std::string in = (findings.path / "hybrid-xrefstm-prev-loop.pdf").string();
  const testing::RunResult run = job.impose({"-j", "reverse.json", in, "-o", "reversed.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Page A's text stands at y 700, above the new page's box.
  EXPECT_EQ(job.checked_pages("reversed.pdf"), (std::vector<std::string>{"Page B", ""}));
  EXPECT_EQ(ops::testing::pdfinfo_box(job.dir.path() / "reversed.pdf", 1, "MediaBox"),
            (std::vector<double>{0, 0, 500, 500}));
  EXPECT_EQ(ops::testing::pdfinfo_box(job.dir.path() / "reversed.pdf", 2, "MediaBox"),
            (std::vector<double>{0, 0, 300, 400}));
}

// A file that defines an object numbered 4294967296 or more is refused when
// it is read, naming the number, by every step: no object stands in for
// another. Object 2147483647 is read, but no save can write it. A font or
// a content stream of generation 65536 or 4294967296 is read as generation
// 65535, as its reference reads, and a reverse or a booklet writes every
// object again so that the two agree; a merge copies the pages with them.
TEST(XrefInputs, NumbersBeyondTheirRangeAreKeptOrRefused) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string beyond =
      "object number 4294967296 is beyond 4294967295, the highest this program reads\n";
  const std::string save = "saving it needs object numbers beyond 2147483646, the highest that "
                           "PDF readers read (its objects go up to ";
  struct Case {
    const char* file;
    std::string refused;           // in the reverse's error; empty: written
    bool read = true;              // false: refused when read, by every step
    std::vector<std::string> reversed{};  // the reverse's pages
  };
  const Case cases[] = {
      {"xref-stream-object-number-2-32.pdf", beyond, false},
      {"object-numbers-2-32-and-2-32-plus-7.pdf", beyond, false},
      {"object-number-at-the-limit.pdf", save},
      {"generation-65536.pdf", "", true, {"Hello"}},
      {"generation-2-32.pdf", "", true, {"Normal page", "Odd object page"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    const std::string in = (findings.path / c.file).string();
    job.dir.write("reverse.json", kReverse);
    job.dir.write("booklet.json", kBooklet);
    job.dir.write("merge.json", R"([{"kind": "Merge"}])");
    job.book("book.pdf", 2);
    testing::RunResult run = job.impose({"-j", "reverse.json", in, "-o", "reversed.pdf"});
    if (c.refused.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(job.checked_pages("reversed.pdf"), c.reversed);
      run = job.impose({"-j", "booklet.json", in, "-o", "booklet.pdf"});
      ASSERT_EQ(run.status, 0) << run.err;
      std::vector<std::string> sheet = job.checked_pages("booklet.pdf");
      for (const std::string& page : c.reversed) {
        EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(), [&](const std::string& text) {
          return text.find(page) != std::string::npos;
        })) << page;
      }
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.read ? in + ": " + c.refused : c.refused), std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(job.dir.path() / "reversed.pdf"));
    }

    run = job.impose({"-j", "merge.json", "book.pdf", in, "-o", "merged.pdf"});
    if (!c.read) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("Error: Reading " + in + "\n"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(beyond), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(job.dir.path() / "merged.pdf"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> merged{"Page 1", "Page 2"};
    for (auto page = c.reversed.rbegin(); page != c.reversed.rend(); ++page) merged.push_back(*page);
    if (c.reversed.empty()) merged.push_back("Hello");
    EXPECT_EQ(job.checked_pages("merged.pdf"), merged);
  }
}

}  // namespace
}  // namespace cli
