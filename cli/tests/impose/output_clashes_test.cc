// Names that two files of one command would share, or that a file on disk
// already has: every name a run writes (its outputs, their JDF files with
// -c, the manifest) is checked before the run's first write, so a clash is
// refused, naming both files' roles, with nothing written or changed; a
// name the program chooses moves on for the output and its JDF file alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "impose_job.h"
#include "run_program.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;
using testing::read_file;

constexpr const char* kKeepPages = "[]";
// book.pdf has 7 pages: parts of 3, 3 and 1.
constexpr const char* kSplitInThrees = R"([{"kind": "Split", "chunkSize": 3}])";

struct ClashCase {
  const char* name;
  std::vector<std::string> existing;  // files there before the run (one-page PDF files)
  const char* steps;
  std::vector<std::string> args;  // after "-j steps.json book.pdf"
  std::string out;
  std::string err;                // empty: the run succeeds
  std::set<std::string> written;  // the files the run adds
};

std::map<std::string, std::string> contents(const Job& job) {
  std::map<std::string, std::string> bytes;
  for (const std::string& name : job.files()) bytes[name] = read_file(job.dir.path() / name);
  return bytes;
}

// Runs each case in a fresh job folder holding book.pdf (7 pages), b.pdf
// (2 pages) and the case's existing files; every file there before stays
// as it was, and exactly the case's files are added.
void run_cases(std::span<const ClashCase> cases) {
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.book("book.pdf", 7);
    job.book("b.pdf", 2, 100);
    job.dir.write("steps.json", c.steps);
    for (const std::string& name : c.existing) job.book(name, 1, 500);
    const std::map<std::string, std::string> before = contents(job);
    std::vector<std::string> args = {"-j", "steps.json", "book.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = job.impose(args);
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    const std::map<std::string, std::string> after = contents(job);
    std::set<std::string> added;
    for (const auto& [name, bytes] : after) {
      auto old = before.find(name);
      if (old == before.end()) {
        added.insert(name);
      } else {
        EXPECT_EQ(bytes, old->second) << name << " was changed";
      }
    }
    EXPECT_EQ(added.size() + before.size(), after.size()) << "a file was removed";
    EXPECT_EQ(added, c.written);
    for (const std::string& name : added) {
      if (name.ends_with(".pdf")) {
        const auto check = corvel::testing::qpdf_check(job.dir.path() / name);
        EXPECT_EQ(check.status, 0) << name << ": " << check.output;
      }
    }
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

TEST(OutputClashes, RefusedBeforeAnythingIsWritten) {
  const std::string reading = "Reading book.pdf...\n";
  const ClashCase cases[] = {
      {"JDF file beside the out-path",
       {"x.pdf.jdf"},
       kKeepPages,
       {"-o", "x.pdf", "-c"},
       "",
       "Error: Not writing x.pdf.jdf: a file of that name exists\n",
       {}},
      {"JDF file beside a part of the Split",
       {"x-2.pdf.jdf"},
       kSplitInThrees,
       {"-o", "x.pdf", "-c"},
       reading,
       "Error: Not writing x-2.pdf.jdf: a file of that name exists\n",
       {}},
      {"manifest is a part of the Split",
       {},
       kSplitInThrees,
       {"-o", "x.pdf", "-m", "x-2.pdf"},
       reading,
       "Error: Not writing x-2.pdf: the manifest (-m) and part 2 of the Split are both x-2.pdf\n",
       {}},
      {"manifest is the JDF file of a part",
       {},
       kSplitInThrees,
       {"-o", "x.pdf", "-c", "-m", "x-3.pdf.jdf"},
       reading,
       "Error: Not writing x-3.pdf.jdf: the manifest (-m) and the JDF file of part 3 of the Split "
       "are both x-3.pdf.jdf\n",
       {}},
      {"out-path is the input",
       {},
       kKeepPages,
       {"-o", "book.pdf"},
       "",
       "Error: Not writing book.pdf: the input and the output are both book.pdf\n",
       {}},
      {"a part is the second file of a step",
       {"x-2.pdf"},
       R"([{"kind": "InsertPages", "filePath": "x-2.pdf", "insertBeforePage": 1},
           {"kind": "Split", "chunkSize": 3}])",
       {"-o", "x.pdf"},
       reading,
       "Error: Not writing x-2.pdf: the file of step 1 (InsertPages) and part 2 of the Split are "
       "both x-2.pdf\n",
       {}},
      {"a part of the first run is the out-path of the second",
       {},
       kSplitInThrees,
       {"b.pdf", "-o", "x.pdf", "-o", "x-2.pdf"},
       reading,
       "Error: Not writing x-2.pdf: the output of b.pdf and part 2 of the Split of book.pdf are "
       "both x-2.pdf\n",
       {}},
      {"the JDF file of one out-path is the other",
       {},
       kKeepPages,
       {"b.pdf", "-o", "x.pdf", "-o", "x.pdf.jdf", "-c"},
       "",
       "Error: Not writing x.pdf.jdf: the output of b.pdf and the JDF file of the output of "
       "book.pdf are both x.pdf.jdf\n",
       {}},
  };
  run_cases(cases);
}

// A name the program chooses passes over a JDF file of its name with -c,
// for the output and its JDF file alike, and over the manifest; without -c
// a JDF file does not change the name.
TEST(OutputClashes, DefaultNameMovesOnForTheJdfFile) {
  const ClashCase cases[] = {
      {"JDF file beside the default name",
       {"book-tavelkin.pdf.jdf"},
       kKeepPages,
       {"-c"},
       "Reading book.pdf...\nWrote book-tavelkin-1.pdf.\n",
       "",
       {"book-tavelkin-1.pdf", "book-tavelkin-1.pdf.jdf"}},
      {"the same without -c",
       {"book-tavelkin.pdf.jdf"},
       kKeepPages,
       {},
       "Reading book.pdf...\nWrote book-tavelkin.pdf.\n",
       "",
       {"book-tavelkin.pdf"}},
      {"manifest named as the default JDF file",
       {},
       kKeepPages,
       {"-c", "-m", "book-tavelkin.pdf.jdf"},
       "Reading book.pdf...\nWrote book-tavelkin-1.pdf.\nWrote manifest to book-tavelkin.pdf.jdf\n",
       "",
       {"book-tavelkin-1.pdf", "book-tavelkin-1.pdf.jdf", "book-tavelkin.pdf.jdf"}},
  };
  run_cases(cases);
}

// Names are compared as the files they will be, the real folder and the
// name: through a link to a folder (sl -> d) or a hard link, two names of
// one file clash before anything is written, and a name the program
// chooses passes over one claimed under another spelling.
TEST(OutputClashes, SameFileThroughALinkedFolderOrAHardLink) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "-j steps.json"
    const char* steps;
    std::string out;
    std::string err;                // empty: the run succeeds
    std::set<std::string> written;  // the files the run adds to d
  };
  const Case cases[] = {
      {"manifest is the out-path",
       {"book.pdf", "-o", "d/out.pdf", "-m", "sl/out.pdf"},
       kKeepPages,
       "",
       "Error: Not writing sl/out.pdf: the output and the manifest (-m) are the same file, "
       "d/out.pdf and sl/out.pdf\n",
       {}},
      {"an out-path is the JDF file of the other",
       {"book.pdf", "b.pdf", "-c", "-o", "d/a.pdf", "-o", "sl/a.pdf.jdf"},
       kKeepPages,
       "",
       "Error: Not writing d/a.pdf.jdf: the output of b.pdf and the JDF file of the output of "
       "book.pdf are the same file, sl/a.pdf.jdf and d/a.pdf.jdf\n",
       {}},
      {"manifest is a part of the Split",
       {"book.pdf", "-o", "sl/x.pdf", "-m", "d/x-2.pdf"},
       kSplitInThrees,
       "Reading book.pdf...\n",
       "Error: Not writing sl/x-2.pdf: the manifest (-m) and part 2 of the Split are the same "
       "file, d/x-2.pdf and sl/x-2.pdf\n",
       {}},
      {"manifest is a hard link to the input",
       {"book.pdf", "-m", "hard.pdf"},
       kKeepPages,
       "",
       "Error: Not writing hard.pdf: the input and the manifest (-m) are the same file, book.pdf "
       "and hard.pdf\n",
       {}},
      {"default name passes over the manifest",
       {"sl/c.pdf", "-m", "d/c-tavelkin.pdf"},
       kKeepPages,
       "Reading sl/c.pdf...\nWrote sl/c-tavelkin-1.pdf.\nWrote manifest to d/c-tavelkin.pdf\n",
       "",
       {"c-tavelkin-1.pdf", "c-tavelkin.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    const fs::path book = job.book("book.pdf", 7);
    job.book("b.pdf", 2, 100);
    fs::create_directory(job.dir.path() / "d");
    job.book("d/c.pdf", 1, 200);
    fs::create_hard_link(book, job.dir.path() / "hard.pdf");
    fs::create_directory_symlink("d", job.dir.path() / "sl");
    job.dir.write("steps.json", c.steps);
    const std::string original = read_file(book);
    std::vector<std::string> args = {"-j", "steps.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = job.impose(args);
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    std::set<std::string> added;
    for (const auto& entry : fs::directory_iterator(job.dir.path() / "d")) {
      if (entry.path().filename() != "c.pdf") added.insert(entry.path().filename().string());
    }
    EXPECT_EQ(added, c.written);
    EXPECT_EQ(job.files(),
              (std::set<std::string>{"b.pdf", "book.pdf", "d", "hard.pdf", "sl", "steps.json"}));
    EXPECT_EQ(read_file(book), original);
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

// The parts of a Split pass over every taken name, early in the run and
// late (a folder is listed once its first names are asked about), and a
// later run moves every part on to the next free number: nothing there is
// changed, not even a link to nothing or a folder of an output's name.
TEST(OutputClashes, SplitPartsPassOverTakenNamesRunAfterRun) {
  Job job;
  job.book("book.pdf", 24);
  job.dir.write("steps.json", R"([{"kind": "Split", "chunkSize": 1}])");
  const auto part = [](int k, int n) {
    const std::string page = (k < 10 ? "0" : "") + std::to_string(k);
    return "book-" + page + "-" + page + "-tavelkin" + (n == 0 ? "" : "-" + std::to_string(n)) +
           ".pdf";
  };
  // Part k is taken up to its number taken[k].
  std::map<int, int> taken = {{5, 1}, {18, 1}, {20, 1}, {21, 1}, {23, 2}};
  job.book(part(5, 0), 1, 500);
  job.dir.write(part(18, 0) + ".jdf", "<JDF/>");
  fs::create_symlink("nowhere.pdf", job.dir.path() / part(20, 0));
  fs::create_directory(job.dir.path() / part(21, 0));
  job.book(part(23, 0), 1, 500);
  job.book(part(23, 1), 1, 500);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::map<std::string, std::string> before = contents(job);
    std::set<std::string> expected;
    std::string wrote;
    for (int k = 1; k <= 24; ++k) {
      const std::string name = part(k, taken[k] + run);
      expected.insert(name);
      expected.insert(name + ".jdf");
      wrote += (k == 1 ? "Wrote " : ",") + name;
    }
    const auto ran = job.impose({"-j", "steps.json", "book.pdf", "-c"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "Reading book.pdf...\n" + wrote + ".\n");
    std::set<std::string> added;
    for (const auto& [name, bytes] : contents(job)) {
      if (!before.contains(name)) {
        added.insert(name);
      } else {
        EXPECT_EQ(bytes, before.at(name)) << name << " was changed";
      }
    }
    EXPECT_EQ(added, expected);
    for (const std::string& name : added) {
      if (!name.ends_with(".pdf")) continue;
      const auto check = corvel::testing::qpdf_check(job.dir.path() / name);
      EXPECT_EQ(check.status, 0) << name << ": " << check.output;
    }
    for (int k : {1, 5, 18, 20, 21, 23, 24}) {
      EXPECT_EQ(ops::testing::page_texts(job.dir.path() / part(k, taken[k] + run)),
                ops::testing::labels({k}));
    }
  }
  EXPECT_TRUE(fs::is_symlink(job.dir.path() / part(20, 0)));
  EXPECT_TRUE(fs::is_directory(job.dir.path() / part(21, 0)));
}

// The manifest records the JDF file at the name chosen with its output.
TEST(OutputClashes, ManifestNamesTheJdfFileOfTheChosenName) {
  Job job;
  job.book("book.pdf", 2);
  job.dir.write("steps.json", kKeepPages);
  job.book("book-tavelkin.pdf.jdf", 1);
  const auto run = job.impose({"-j", "steps.json", "book.pdf", "-c", "-m", "m.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto manifest = nlohmann::json::parse(read_file(job.dir.path() / "m.json"));
  EXPECT_EQ(manifest["outFiles"][0]["filePath"], "book-tavelkin-1.pdf");
  EXPECT_EQ(manifest["outFiles"][0]["jdfFilePath"], "book-tavelkin-1.pdf.jdf");
}

}  // namespace
}  // namespace cli
