// A PDF file whose reading needed repairs is said once on standard error
// when its run ends, with the number of repairs; the log lists them. Clean
// files, exit statuses, standard output and the outputs stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "impose/input_repairs.h"
#include "impose_job.h"
#include "support/shared_folder.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;
using testing::RunResult;

std::string repairs_line(const std::string& name, const std::string& count) {
  return "Warning: " + name + ": " + count +
         " made while reading this file; check the output before printing "
         "(TAVELKIN_LOG_LEVEL=warn lists them)\n";
}

// Standard output without the log's records.
std::string without_log_lines(const std::string& out) {
  std::istringstream lines(out);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" WARN  [") == std::string::npos && line.find(" ERROR [") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(InputRepairs, OneLinePerDamagedFileAfterItsRun) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string scanned = (findings.path / "damaged-root-only-found-by-scan.pdf").string();
  const std::string stray_xref = (findings.path / "xref-keyword-inside-resources.pdf").string();
  const std::string null_kid = (findings.path / "object-reads-back-null-after-save.pdf").string();
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> inputs;
    int status;
    std::string out;
    std::string err;
  };
  const std::string reverse = R"([{"kind": "Shuffle", "pageRange": "last-1"}])";
  const std::string insert_twice =
      R"([{"kind": "InsertPages", "filePath": ")" + stray_xref +
      R"(", "insertBeforePage": 0}, {"kind": "InsertPages", "filePath": ")" + stray_xref +
      R"(", "insertBeforePage": 1}])";
  const Case cases[] = {
      {"a clean file says nothing", reverse, {"book.pdf"}, 0,
       "Reading book.pdf...\nWrote out.pdf.\n", ""},
      {"a rebuilt cross-reference section", reverse, {scanned}, 0,
       "Reading " + scanned + "...\nWrote out.pdf.\n", repairs_line(scanned, "6 repairs were")},
      // The keyword sits in the resources, which a merge copies.
      {"a merge says only the damaged input", R"([{"kind": "Merge"}])", {"book.pdf", stray_xref},
       0, "Reading book.pdf...\nWrote out.pdf.\n", repairs_line(stray_xref, "2 repairs were")},
      {"a second file named by two steps is said once", insert_twice, {"book.pdf"}, 0,
       "Reading book.pdf...\nWrote out.pdf.\n", repairs_line(stray_xref, "2 repairs were")},
      {"a failed run says it before its error", reverse, {null_kid}, 1,
       "Reading " + null_kid + "...\n",
       repairs_line(null_kid, "5 repairs were") + "Error: Reading " + null_kid +
           "\n\nCaused by:\n    Expected page tree node to be indirect reference; found [150 0 "
           "R]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.book("book.pdf", 2);
    job.dir.write("steps.json", c.steps);
    std::vector<std::string> args = {"-j", "steps.json"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.insert(args.end(), {"-o", "out.pdf"});
    const RunResult run = job.impose(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.status == 0) {
      EXPECT_FALSE(job.checked_pages("out.pdf").empty());
    }

    // With the log at warn, the repairs are its WARN records and the line
    // is one of them, shown once; nothing else changes.
    fs::remove(job.dir.path() / "out.pdf");
    const RunResult logged = job.impose(args, {"TAVELKIN_LOG_LEVEL=warn"});
    EXPECT_EQ(logged.status, c.status);
    EXPECT_EQ(without_log_lines(logged.out), c.out);
    const std::string line = c.err.substr(0, c.err.find("Error: "));
    EXPECT_EQ(logged.err, c.err.substr(line.size()));
    if (line.empty()) {
      EXPECT_EQ(count_of(logged.out, "[corvel::"), 0U) << logged.out;
      continue;
    }
    const std::string record =
        "WARN  [tavelkin::impose] " + line.substr(std::string("Warning: ").size());
    EXPECT_EQ(count_of(logged.out, record), 1U) << logged.out;
    EXPECT_GE(count_of(logged.out, " WARN  [corvel::"), 2U) << logged.out;
  }
}

// Page 2's content stream has no "endstream": its data, taken at their
// /Length, run into the cross-reference table. A split copies the page: a
// repair, said as every other is, and listed by the log.
TEST(InputRepairs, StreamRunningIntoTheTableIsARepair) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string input = (findings.path / "stream-running-into-xref.pdf").string();
  Job job;
  job.dir.write("steps.json", R"([{"kind": "Split", "chunkSize": 4}])");
  const std::vector<std::string> args = {"-j", "steps.json", input, "-o", "out.pdf"};
  const RunResult run = job.impose(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, repairs_line(input, "1 repair was"));
  EXPECT_EQ(job.checked_pages("out.pdf").size(), 4U);
  fs::remove(job.dir.path() / "out.pdf");
  const RunResult logged = job.impose(args, {"TAVELKIN_LOG_LEVEL=warn"});
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(count_of(logged.out, "/Length 104 (not followed by endstream) of the stream at offset "
                                 "21165, and no endstream anywhere after it"),
            1U)
      << logged.out;
}

TEST(InputRepairs, OneRepairIsSaidInTheSingular) {
  EXPECT_EQ(repairs_warning("book.pdf", 1),
            "book.pdf: 1 repair was made while reading this file; check the output before "
            "printing (TAVELKIN_LOG_LEVEL=warn lists them)");
  EXPECT_EQ(repairs_warning("book.pdf", 12).substr(0, 32), "book.pdf: 12 repairs were made w");
}

}  // namespace
}  // namespace cli
