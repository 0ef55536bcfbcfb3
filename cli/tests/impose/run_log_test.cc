// At the info level the log shows the run as it goes: each input as it is
// read, each step as it starts and ends, with its documents and their
// pages, and each file as it is written. Below it, no such line.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "impose_job.h"

namespace cli {
namespace {

using testing::Job;

// Standard output without the time at the start of each log line.
std::string without_times(const std::string& out) {
  static const std::regex time("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} ");
  std::istringstream lines(out);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    kept += std::regex_replace(line, time, "", std::regex_constants::format_first_only) + "\n";
  }
  return kept;
}

// The outputs the "Wrote" line names, in order.
std::vector<std::string> written(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Wrote ", 0) != 0 || line.back() != '.') continue;
    std::istringstream list(line.substr(6, line.size() - 7));
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  }
  return names;
}

TEST(RunLog, InfoShowsTheStepsAndTheFiles) {
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> inputs;
    std::string read_lines;
    std::string steps_lines;
    std::vector<std::string> pages;  // of each output
  };
  const Case cases[] = {
      {"a split, then a turn",
       R"([{"kind": "Split", "chunkSize": 2}, {"kind": "Rotate", "degrees": 90, "pageRange": "1"}])",
       {"book.pdf"},
       "INFO  [tavelkin::impose] Read book.pdf: 5 pages\n",
       "INFO  [ops::runner] step 1 (Split) starts on 1 document of 5 pages\n"
       "INFO  [ops::runner] step 1 (Split) ends with 3 documents of 5 pages\n"
       "INFO  [ops::runner] step 2 (Rotate) starts on 3 documents of 5 pages\n"
       "INFO  [ops::runner] step 2 (Rotate) ends with 3 documents of 5 pages\n",
       {"2 pages", "2 pages", "1 page"}},
      {"a merge",
       R"([{"kind": "Merge"}])",
       {"book.pdf", "one.pdf"},
       "INFO  [tavelkin::impose] Read book.pdf: 5 pages\n"
       "INFO  [tavelkin::impose] Read one.pdf: 1 page\n",
       "INFO  [ops::runner] step 1 (Merge) starts on 2 documents of 6 pages\n"
       "INFO  [ops::runner] step 1 (Merge) ends with 1 document of 6 pages\n",
       {"6 pages"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string level : {"", "warn", "info"}) {
      SCOPED_TRACE(level);
      Job job;
      job.book("book.pdf", 5);
      job.book("one.pdf", 1);
      job.dir.write("steps.json", c.steps);
      std::vector<std::string> args = {"-j", "steps.json", "-c", "-m", "m.json"};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      auto run = job.impose(args, {"TAVELKIN_LOG_LEVEL=" + level});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> names = written(run.out);
      ASSERT_EQ(names.size(), c.pages.size()) << run.out;
      std::string wrote = "Wrote ";
      std::string files;
      std::string jdf_files;
      for (std::size_t i = 0; i < names.size(); ++i) {
        wrote += (i > 0 ? "," : "") + names[i];
        files += "INFO  [tavelkin::impose] Wrote " + names[i] + ": " + c.pages[i] + "\n";
        jdf_files += "INFO  [tavelkin::impose] Wrote " + names[i] + ".jdf\n";
      }
      const bool info = level == "info";
      EXPECT_EQ(without_times(run.out), "Reading book.pdf...\n" +
                                            (info ? c.read_lines + c.steps_lines + files : "") + wrote + ".\n" +
                                            (info ? jdf_files : "") + "Wrote manifest to m.json\n");
    }
  }
}

}  // namespace
}  // namespace cli
