// The manifest's "warnings" are the warnings the command showed: the same
// texts, in the same order, as the lines on standard error after
// "Warning: " (or the log's WARN lines when the log shows them), the line
// that counts those not shown included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "impose_job.h"
#include "support/labelled_book.h"
#include "support/shared_folder.h"

namespace cli {
namespace {

using testing::Job;
using testing::read_file;

// The member as the manifest writes it (the texts hold no backslash and
// no control character).
std::string warnings_member(const std::vector<std::string>& texts) {
  // An empty list stands on one line, unlike a filled one, which has a line for each text.
  if (texts.empty()) return "\"warnings\": [],\n";
  std::string member = "\"warnings\": [\n";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string quoted;
    // Only double quotes are escaped, which the text about the level "loud" needs.
    for (char c : texts[i]) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    member += "    \"" + quoted + (i + 1 < texts.size() ? "\",\n" : "\"\n");
  }
  // The text begins at the key without its indentation and ends after the comma and line break;
  // callers add what stands on either side.
  return member + "  ],\n";
}

// Wording for a single page too large for its cell, 600 / 2 = 300 wide and 400 high. The page
// number runs on through the parts of the split, though each part has one page.
std::string oversize(int page) {
  return "step 2 (Grid): book.pdf: page " + std::to_string(page) +
         ": 1 page is larger than its cell (300 x 500 in 300 x 400); it extends past the paper: "
         "set scale, or Resize first";
}

TEST(ManifestWarnings, AreTheWarningsShown) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  // Without the shared folder the whole test is skipped, also the cases that use only generated
  // files.
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string damaged = (findings.path / "damaged-root-only-found-by-scan.pdf").string();
  // A cell of 300 x 400 for pages of 300 x 500, on every part of a split.
  const std::string split_and_grid = R"([{"kind": "Split", "chunkSize": 1},
      {"kind": "Grid", "paperWidth": 600, "paperHeight": 400, "center": true, "leftMargin": 0,
      "topMargin": 0, "verticalGutterWidth": 0, "horizontalGutterWidth": 0, "columns": 2,
      "rows": 1, "cropMarks": false, "centerMarks": false, "lineLength": 18,
      "lineThickness": 0.25, "lineDistance": 6, "fourColorBlack": true, "bleeds": "noBleeds",
      "fixedBleedLeft": 0, "fixedBleedTop": 0}])";
  // The 23 pages split into 23 parts, each with one warning. The first 20 are shown and one line
  // counts the other 23 - 20 = 3, so 21 texts are expected.
  std::vector<std::string> many;
  for (int page = 1; page <= 20; ++page) many.push_back(oversize(page));
  many.push_back("step 2 (Grid): 3 more warnings of this step not shown");
  const std::string reverse = R"([{"kind": "Shuffle", "pageRange": "last-1"}])";
  struct Case {
    const char* name;
    std::string steps;
    std::string input;
    std::vector<std::string> env;
    std::vector<std::string> warnings;
  };
  // The key `pagerange` differs from `pageRange` only in one letter's case and still counts as
  // unknown.
  const Case cases[] = {
      {"none", reverse, "book.pdf", {}, {}},
      {"an unknown key",
       R"([{"kind": "Shuffle", "pageRange": "last-1", "pagerange": "1"}])",
       "book.pdf",
       {},
       {"step 1 (Shuffle): unknown key `pagerange` ignored"}},
      {"many oversize pages and the count line", split_and_grid, "book.pdf", {}, many},
      {"a repaired input",
       reverse,
       damaged,
       {},
       {damaged + ": 6 repairs were made while reading this file; check the output before "
                  "printing (TAVELKIN_LOG_LEVEL=warn lists them)"}},
      {"an encrypted output",
       "[]",
       "locked.pdf",
       {},
       {"The steps were not embedded into locked.pdf: it is encrypted"}},
      {"a log level that is none",
       "[]",
       "book.pdf",
       {"TAVELKIN_LOG_LEVEL=loud"},
       {"TAVELKIN_LOG_LEVEL \"loud\" is not a log level, so no log is kept: use off, error, "
        "warn, info, debug or trace, in any letter case"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.book("book.pdf", 23);
    job.dir.write("locked.pdf", ops::testing::with_encrypt(
                                    ops::testing::labelled_book(2, "/MediaBox [0 0 300 500]")));
    job.dir.write("steps.json", c.steps);
    auto run = job.impose({"-j", "steps.json", c.input, "-o", "out.pdf", "-m", "m.json"}, c.env);
    // A warning does not change the exit status.
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard error and manifest are both compared with the same vector, so neither can drop, add
    // or reorder a text. A case with no warnings expects an empty standard error.
    std::string shown;
    for (const std::string& text : c.warnings) shown += "Warning: " + text + "\n";
    EXPECT_EQ(run.err, shown);
    const std::string manifest = read_file(job.dir.path() / "m.json");
    // The surrounding text fixes the member's place: indented by two spaces, directly before
    // "outFiles", with nothing extra in the list.
    EXPECT_NE(manifest.find("\n  " + warnings_member(c.warnings) + "  \"outFiles\""),
              std::string::npos)
        << manifest;
  }
}

// When the log shows warnings, standard error shows none; the manifest
// lists the same texts as without the log, which its WARN lines end with.
TEST(ManifestWarnings, AreTheSameWhenTheLogShowsThem) {
  Job job;
  job.book("book.pdf", 2);
  // Rotating by 0 degrees leaves the page size alone, so the first step adds only its unknown key.
  // Here both pages share one sheet and give one warning in the plural, where the split above gave
  // one per part.
  job.dir.write("steps.json", R"([{"kind": "Rotate", "degrees": 0, "pageRange": "1",
      "pagerange": "2"}, {"kind": "Grid", "paperWidth": 600, "paperHeight": 400,
      "center": true, "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0,
      "horizontalGutterWidth": 0, "columns": 2, "rows": 1, "cropMarks": false,
      "centerMarks": false, "lineLength": 18, "lineThickness": 0.25, "lineDistance": 6,
      "fourColorBlack": true, "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0}])");
  const std::vector<std::string> warnings = {
      "step 1 (Rotate): unknown key `pagerange` ignored",
      "step 2 (Grid): book.pdf: page 1: 2 pages are larger than their cell (300 x 500 in 300 x "
      "400); they extend past the paper: set scale, or Resize first"};
  for (const std::string level : {"", "warn", "info"}) {
    SCOPED_TRACE(level);
    // The runs share one folder, so each level gets its own output and manifest names, and no run
    // reads a manifest left by another.
    const std::string name = level.empty() ? "none" : level;
    auto run =
        job.impose({"-j", "steps.json", "book.pdf", "-o", name + ".pdf", "-m", name + ".json"},
                   {"TAVELKIN_LOG_LEVEL=" + level});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              level.empty() ? "Warning: " + warnings[0] + "\nWarning: " + warnings[1] + "\n" : "");
    std::size_t at = 0;
    for (const std::string& text : warnings) {
      if (level.empty()) break;
      // Each search starts where the last text was found, which checks the order too. The bracket
      // before and the line break after require the text to be the end of its log line.
      at = run.out.find("] " + text + "\n", at);
      EXPECT_NE(at, std::string::npos) << text << "\n" << run.out;
    }
    // Checked for every level, since the list must not depend on where the warnings were shown.
    EXPECT_NE(read_file(job.dir.path() / (name + ".json"))
                  .find("\n  " + warnings_member(warnings) + "  \"outFiles\""),
              std::string::npos);
  }
}

}  // namespace
}  // namespace cli
