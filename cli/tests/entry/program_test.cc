// The real program on the command line: banner, help, version, usage errors
// and the two HTML documents.
#include <gtest/gtest.h>

#include <regex>

#include "run_program.h"
#include "support/test_paths.h"

namespace cli {
namespace {

using testing::read_file;
using testing::run_tavelkin;
using testing::RunOptions;
using testing::TempDir;

// Gives the expected text byte for byte, so a changed space or final newline in the output fails
// the comparison.
std::string golden(const std::string& name) {
  return read_file(corvel::testing::project_path("cli/tests/data") + "/" + name);
}

// The flag and the help command must give the same text, so both forms are compared with one
// golden file. A run with no arguments prints the banner and counts as a success, with status 0.
TEST(Program, TextsOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{}, golden("banner.txt")},
      {{"--help"}, golden("help.txt")},
      {{"-h"}, golden("help.txt")},
      {{"help"}, golden("help.txt")},
      {{"impose", "--help"}, golden("help_impose.txt")},
      {{"help", "impose"}, golden("help_impose.txt")},
      {{"validate-steps", "-h"}, golden("help_validate_steps.txt")},
      {{"help", "validate-steps"}, golden("help_validate_steps.txt")},
      {{"-V"}, "Tavelkin 6.277\n"},
      {{"--version"}, "Tavelkin 6.277\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto run = run_tavelkin(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// Status 2 is kept for a command line that cannot be understood; failures met while running end
// with 1, as the later tests show. The files these cases name are not created here.
TEST(Program, UsageErrorsOnStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string more = "Run with --help for more information.\n";
  const std::string commands =
      "The commands are show-eula, open-source, impose, validate-steps and help.\n";
  // A near miss such as "imposee" or "validat" gets a suggestion, while "frobnicate" gets the list
  // of commands alone. An unknown command in first place hides the arguments after it: "imposee"
  // with four more reports only itself. With "-x" in front, the same word is listed among the
  // unexpected arguments instead. A newline or tab in an argument is printed as \n or \t, so each
  // message keeps its line structure.
  const Case cases[] = {
      {{"impose", "a.pdf"}, "--steps-json is required\n" + more},
      {{"validate-steps"}, "--steps-json is required\n" + more},
      {{"impose", "-j", "s.json"},
       "No input file: name the PDF, PNG or JPEG file to impose (doc in the help), as in "
       "\"tavelkin impose -j steps.json book.pdf\"\n" +
           more},
      {{"imposee", "-j", "s.json", "a.pdf", "b.pdf"},
       "Unknown command \"imposee\"; did you mean \"impose\"?\n" + commands + more},
      {{"frobnicate"}, "Unknown command \"frobnicate\".\n" + commands + more},
      {{"line\nbreak"}, "Unknown command \"line\\nbreak\".\n" + commands + more},
      {{"help", "nosuch"}, "Unknown command \"nosuch\".\n" + commands + more},
      {{"help", "validat"},
       "Unknown command \"validat\"; did you mean \"validate-steps\"?\n" + commands + more},
      // Arguments no command takes, in the order they were given.
      {{"--bogus"}, "The following argument was not expected: --bogus\n" + more},
      {{"-x", "imposee", "-y"},
       "The following arguments were not expected: -x imposee -y\n" + more},
      {{"validate-steps", "-j", "s.json", "a", "b", "c"},
       "The following arguments were not expected: a b c\n" + more},
      {{"impose", "-j", "s.json", "a.pdf", "--first", "--second"},
       "The following arguments were not expected: --first --second\n" + more},
      {{"show-eula", "a\tb", "c"}, "The following arguments were not expected: a\\tb c\n" + more},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto run = run_tavelkin(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// Output that cannot be written is a failure, not a quiet success.
TEST(Program, UnwritableStandardOutputFails) {
  // On Linux, writes to /dev/full fail with ENOSPC, the os error 28 expected below; systems
  // without the device skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  RunOptions options;
  options.stdout_path = "/dev/full";
  const std::string steps = corvel::testing::project_path("examples") + "/steps.json";
  // The banner, a help text and a command's own result are each tried, since a lost write must
  // turn any of them into status 1.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"help"}, {"validate-steps", "-j", steps}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto run = run_tavelkin(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: Writing to standard output\n\nCaused by:\n    No space left on device (os "
              "error 28)\n");
  }
}

// A stand-in for the desktop opener that records what it was asked to open.
constexpr const char* kFakeOpener =
    "#!/bin/sh\n"
    "echo \"$1\" >> \"${0%/*}/opened\"\n"
    "exit ${FAKE_OPENER_STATUS:-0}\n";

// What one run printed and returned, with the page path taken from its output; page stays empty
// when the output has another form.
struct ShowRun {
  testing::RunResult run;
  std::filesystem::path page;
};

// PATH holds only the folder `bin`, so a desktop opener installed on the machine cannot be started
// by mistake. The fake opener still works there because it names /bin/sh in full and otherwise
// uses shell built-ins. TMPDIR puts the page in a folder the test can inspect.
ShowRun show(const char* subcommand, const TempDir& bin, const TempDir& tmp,
             const std::string& opener_status = "0") {
  RunOptions options;
  options.env = {"PATH=" + bin.path().string(), "TMPDIR=" + tmp.path().string(),
                 "FAKE_OPENER_STATUS=" + opener_status};
  ShowRun out{run_tavelkin({subcommand}, options), {}};
  std::smatch match;
  // regex_match must cover the whole output, so one extra line leaves page empty. A line such as
  // "Opening /t/.tmpAb12Cd.html" gives page "/t/.tmpAb12Cd.html".
  const std::regex line("Opening (.*/\\.tmp[A-Za-z0-9]{6}\\.html)\n");
  if (std::regex_match(out.run.out, match, line)) out.page = match[1].str();
  return out;
}

TEST(Program, ShowEulaTwiceLeavesTwoPagesAndOpensEach) {
  TempDir bin;
  TempDir tmp;
  bin.write("xdg-open", kFakeOpener, true);
  ShowRun first = show("show-eula", bin, tmp);
  ShowRun second = show("show-eula", bin, tmp);
  // The ASSERT comes before the page is read, so an output of another form stops the test with
  // that output shown.
  for (const ShowRun* r : {&first, &second}) {
    EXPECT_EQ(r->run.status, 0) << r->run.err;
    ASSERT_FALSE(r->page.empty()) << r->run.out;
    EXPECT_EQ(r->page.parent_path(), tmp.path());
    EXPECT_NE(read_file(r->page).find("End User License Agreement</h1>"), std::string::npos);
  }
  EXPECT_NE(first.page, second.page);
  // The fake opener appends one line a call, so this proves two calls, in order, each with the
  // path that was printed.
  EXPECT_EQ(read_file(bin.path() / "opened"),
            first.page.string() + "\n" + second.page.string() + "\n");
}

TEST(Program, OpenSourceShowsTheNotices) {
  TempDir bin;
  TempDir tmp;
  bin.write("xdg-open", kFakeOpener, true);
  ShowRun r = show("open-source", bin, tmp);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_FALSE(r.page.empty()) << r.run.out;
  EXPECT_NE(read_file(r.page).find("CLI11"), std::string::npos);
}

// Two different failures: an opener that runs and returns an error, and one that cannot be
// started.
TEST(Program, OpenerFailuresEndWithStatus1) {
  TempDir bin;
  TempDir tmp;
  bin.write("xdg-open", kFakeOpener, true);
  // The opener's 3 appears only in the cause; the program itself still ends with 1.
  ShowRun refused = show("show-eula", bin, tmp, "3");
  EXPECT_EQ(refused.run.status, 1);
  ASSERT_FALSE(refused.page.empty()) << refused.run.out;
  EXPECT_EQ(refused.run.err, "Error: Opening " + refused.page.string() +
                                 "\n\nCaused by:\n    xdg-open exited with status 3\n");
  // The opener was asked, and refused: the page is not left behind.
  EXPECT_EQ(read_file(bin.path() / "opened"), refused.page.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(refused.page));

  TempDir empty_bin;  // no opener on the PATH at all
  ShowRun missing = show("open-source", empty_bin, tmp);
  EXPECT_EQ(missing.run.status, 1);
  EXPECT_EQ(missing.run.err, "Error: Starting xdg-open to open " + missing.page.string() +
                                 "\n\nCaused by:\n    No such file or directory (os error 2)\n");
  // Both runs share tmp, so an empty folder shows that neither page remains.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Program, NoTemporaryFolder) {
  TempDir bin;
  bin.write("xdg-open", kFakeOpener, true);
  RunOptions options;
  // TMPDIR names a regular file, so creating the page beneath it fails with os error 20. The
  // missing "opened" file then shows that the opener was not started.
  options.env = {"PATH=" + bin.path().string(), "TMPDIR=" + (bin.path() / "xdg-open").string()};
  auto run = run_tavelkin({"show-eula"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Not a directory (os error 20)\n");
  EXPECT_FALSE(std::filesystem::exists(bin.path() / "opened"));
}

// show() always puts a folder on the PATH, so this test sets its own options.
TEST(Program, EmptyPathFindsNoOpener) {
  TempDir tmp;
  TempDir cwd;  // an empty PATH searches the working folder
  RunOptions options;
  options.env = {"PATH=", "TMPDIR=" + tmp.path().string()};
  options.cwd = cwd.path();
  auto run = run_tavelkin({"show-eula"}, options);
  EXPECT_EQ(run.status, 1);
  // Only the beginning is compared, because the page's name differs from run to run.
  EXPECT_EQ(run.err.rfind("Error: Starting xdg-open to open ", 0), 0u) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace cli
