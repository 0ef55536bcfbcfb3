// Every job of the cookbook (examples/cookbook.tsv) runs on its bundled
// inputs without error, with the manifest and the JDF cutting files, and
// writes the files it promises: each passes qpdf --check, and the first has
// the promised number of pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "impose_job.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace cli::testing {
namespace {

namespace fs = std::filesystem;

struct CookbookJob {
  std::string steps;
  std::vector<std::string> inputs;
  std::size_t outputs = 0;
  int pages = 0;
};

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, sep);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::vector<CookbookJob> cookbook() {
  std::vector<CookbookJob> jobs;
  std::ifstream in(corvel::testing::project_path("examples") + "/cookbook.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 4) {
      ADD_FAILURE() << "cookbook.tsv: a line with fewer than four fields: " << line;
      continue;
    }
    jobs.push_back({fields[0], split(fields[1], ' '), std::stoul(fields[2]), std::stoi(fields[3])});
  }
  return jobs;
}

int page_count(const fs::path& pdf) {
  const auto run = corvel::testing::run_tool("qpdf --show-npages " + corvel::testing::quoted(pdf));
  return run.status == 0 ? std::stoi(run.output) : -1;
}

void PrintTo(const CookbookJob& job, std::ostream* os) { *os << job.steps; }

class Cookbook : public ::testing::TestWithParam<CookbookJob> {};

TEST_P(Cookbook, RunsOnItsBundledInputs) {
  const CookbookJob& job = GetParam();
  const fs::path examples(corvel::testing::project_path("examples"));
  Job run;
  std::vector<std::string> args{"-j", (examples / job.steps).string()};
  for (const std::string& input : job.inputs) {
    const fs::path from = examples / input;
    fs::copy_file(from, run.dir.path() / from.filename());
    args.push_back(from.filename().string());
  }
  args.insert(args.end(), {"-m", "manifest.json", "-c"});
  const RunResult result = run.impose(args, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Every bundled input has the size its job is made for.
  EXPECT_EQ(result.out.find("larger than"), std::string::npos) << result.out;

  std::vector<std::string> outputs;
  for (const std::string& name : run.files()) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf" &&
        name.find("-tavelkin") != std::string::npos) {
      outputs.push_back(name);
      EXPECT_TRUE(run.files().count(name + ".jdf")) << name;
    }
  }
  std::sort(outputs.begin(), outputs.end());
  ASSERT_EQ(outputs.size(), job.outputs);
  for (const std::string& name : outputs) {
    const auto check = corvel::testing::qpdf_check(run.dir.path() / name);
    EXPECT_EQ(check.status, 0) << name << ": " << check.output;
  }
  EXPECT_EQ(page_count(run.dir.path() / outputs.front()), job.pages) << outputs.front();
}

// The booklet job on a Letter book instead of an A5 one: the pages are
// larger than their cells and take the margins the crop marks were given.
// The user is told once: in the log when one is kept, else on standard
// error; standard output and the sheets are those of a run without the log.
TEST(CookbookMisused, LetterBookletWarnsOnce) {
  Job run;
  run.dir.write("letter.pdf", ops::testing::labelled_book(12, "/MediaBox [0 0 612 792]"));
  const std::string steps = (fs::path(corvel::testing::project_path("examples")) / "booklet-a5-sra3.json").string();
  const RunResult logged =
      run.impose({"-j", steps, "letter.pdf", "-o", "logged.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(logged.status, 0) << logged.err;
  const std::string warning =
      "step 1 (Booklet): letter.pdf: page 1: 12 pages are larger than their cell (612 x 792 in "
      "601.2 x 835.1); they reach into the margins: set scale, or Resize first\n";
  const std::size_t at = logged.out.find(" WARN  [ops::runner] " + warning);
  ASSERT_NE(at, std::string::npos) << logged.out;
  EXPECT_EQ(logged.out.find(warning, at + warning.size()), std::string::npos) << logged.out;
  EXPECT_EQ(logged.err, "");

  const RunResult quiet = run.impose({"-j", steps, "letter.pdf", "-o", "quiet.pdf"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "Reading letter.pdf...\nWrote quiet.pdf.\n");
  EXPECT_EQ(quiet.err, "Warning: " + warning);
  EXPECT_EQ(read_file(run.dir.path() / "logged.pdf"), read_file(run.dir.path() / "quiet.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Examples, Cookbook, ::testing::ValuesIn(cookbook()),
                         [](const ::testing::TestParamInfo<CookbookJob>& job) {
                           std::string name = job.param.steps.substr(0, job.param.steps.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace cli::testing
