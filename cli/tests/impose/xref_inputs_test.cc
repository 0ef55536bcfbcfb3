// Inputs whose cross-reference data are out of the ordinary: a hybrid
// update, and object numbers and generations beyond what PDF allows. A run
// reads them as other readers do, or refuses them with the reason; it never
// writes a file that loses an object or that readers refuse.
#include <gtest/gtest.h>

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

// Object 4294967296 of a cross-reference stream cannot be saved again: a
// reverse, which writes an update after the file, is refused with the
// reason. A font of generation 65536 is read as generation 65535, as its
// reference reads, and a reverse writes every object again so that the two
// agree. A merge copies the page with its font into the first input's file.
TEST(XrefInputs, NumbersBeyondTheirRangeAreKeptOrRefused) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  struct Case {
    const char* file;
    std::string refused;  // empty: the reverse is written
  };
  const Case cases[] = {
      {"xref-stream-object-number-2-32.pdf",
       "saving it needs object numbers beyond 2147483646, the highest that PDF readers read (its "
       "objects go up to 4294967295); it is not written"},
      {"generation-65536.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    const std::string in = (findings.path / c.file).string();
    job.dir.write("reverse.json", kReverse);
    testing::RunResult run = job.impose({"-j", "reverse.json", in, "-o", "reversed.pdf"});
    if (c.refused.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(job.checked_pages("reversed.pdf"), std::vector<std::string>{"Hello"});
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(in + ": " + c.refused + "\n"), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(job.dir.path() / "reversed.pdf"));
    }

    job.book("book.pdf", 2);
    job.dir.write("merge.json", R"([{"kind": "Merge"}])");
    run = job.impose({"-j", "merge.json", "book.pdf", in, "-o", "merged.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(job.checked_pages("merged.pdf"),
              (std::vector<std::string>{"Page 1", "Page 2", "Hello"}));
  }
}

}  // namespace
}  // namespace cli
