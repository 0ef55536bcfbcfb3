// The files an impose command writes beside its outputs (the manifest and
// the JDF files) and what it leaves behind: a file the command reads is
// never written over, a target that is no regular file is refused before
// anything is written, and a signal leaves no run folder and no partial
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "impose_job.h"
#include "run_program.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using ops::testing::labels;
using testing::Job;
using testing::read_file;

// A step's second file is kept from the start: a run that fails before the
// step that reads it still may not write the manifest (or a JDF file) over
// it, and being refused up front it writes nothing at all.
TEST(CommandFiles, SecondFilesAreKeptBeforeAnyStepRuns) {
  Job job;
  job.book("book.pdf", 2);
  const fs::path second = job.book("second.pdf", 1);
  const fs::path jdf_named = job.book("out.pdf.jdf", 1);
  const std::string original = read_file(second);
  job.dir.write("s.json",
                "[{\"kind\":\"Shuffle\",\"pageRange\":\"1 foo\"},"
                "{\"kind\":\"InsertPages\",\"filePath\":\"second.pdf\",\"insertBeforePage\":1},"
                "{\"kind\":\"InsertPages\",\"filePath\":\"out.pdf.jdf\",\"insertBeforePage\":1}]");
  auto run = job.impose({"-j", "s.json", "book.pdf", "-m", "second.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "Error: Not writing second.pdf: the file of step 2 (InsertPages) and the manifest (-m) are "
      "both second.pdf\n");
  EXPECT_EQ(read_file(second), original);

  run = job.impose({"-j", "s.json", "book.pdf", "-o", "out.pdf", "-c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: Not writing out.pdf.jdf: the file of step 3 (InsertPages) and the JDF file of "
            "the output are both out.pdf.jdf\n");
  EXPECT_EQ(read_file(jdf_named), original);
  EXPECT_EQ(job.files(),
            (std::set<std::string>{"book.pdf", "out.pdf.jdf", "s.json", "second.pdf"}));
  EXPECT_TRUE(job.tmp_is_empty());
}

// The manifest naming an input, the steps file or an out-path is refused
// before the run: no output is written first.
TEST(CommandFiles, ManifestOnAFileOfTheCommandWritesNothing) {
  Job job;
  const fs::path book = job.book("a.pdf", 2);
  const std::string original = read_file(book);
  job.dir.write("keep.json", "[]");
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-m", "a.pdf"}, "Not writing a.pdf: the input and the manifest (-m) are both a.pdf"},
           {{"-m", "./keep.json"},
            "Not writing ./keep.json: the steps file (-j) and the manifest (-m) are the same "
            "file, keep.json and ./keep.json"},
           {{"-o", "out.pdf", "-m", "out.pdf"},
            "Not writing out.pdf: the output and the manifest (-m) are both out.pdf"},
           {{"-o", "out.pdf", "-c", "-m", "sub/../out.pdf.jdf"},
            "Not writing out.pdf.jdf: the manifest (-m) and the JDF file of the output are the "
            "same "
            "file, sub/../out.pdf.jdf and out.pdf.jdf"},
           {{"-o", "keep.json"},
            "Not writing keep.json: the steps file (-j) and the output are both keep.json"},
           {{"-o", "/dev/null"}, "Not writing /dev/null: a file of that name exists"},
       }) {
    std::vector<std::string> command = {"-j", "keep.json", "a.pdf"};
    command.insert(command.end(), args.begin(), args.end());
    auto run = job.impose(command);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + err + "\n");
    EXPECT_EQ(job.files(), (std::set<std::string>{"a.pdf", "keep.json"}));
  }
  EXPECT_EQ(read_file(book), original);
  // A manifest named as the output would be: the output takes the next name.
  auto run = job.impose({"-j", "keep.json", "a.pdf", "-m", "a-tavelkin.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Reading a.pdf...\nWrote a-tavelkin-1.pdf.\nWrote manifest to a-tavelkin.pdf\n");
  EXPECT_EQ(job.checked_pages("a-tavelkin-1.pdf"), labels({1, 2}));
}

// A manifest target that is not a regular file (a FIFO, a device, a folder,
// a link to one of them or to nothing) is refused before the run and stays
// what it was; a link to a regular file is written through. A JDF file is
// never written over, whatever has its name.
TEST(CommandFiles, TargetsThatAreNoRegularFilesAreRefused) {
  Job job;
  job.book("a.pdf", 1);
  job.dir.write("keep.json", "[]");
  const fs::path fifo = job.dir.path() / "m.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(job.dir.path() / "folder");
  fs::create_symlink("m.fifo", job.dir.path() / "to-fifo");
  fs::create_symlink("nothing", job.dir.path() / "dangling");
  fs::create_symlink("m.fifo", job.dir.path() / "out.pdf.jdf");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-m", "m.fifo"},
           {"-m", "/dev/null"},
           {"-m", "folder"},
           {"-m", "to-fifo"},
           {"-m", "dangling"},
           {"-o", "out.pdf", "-c"},
       }) {
    const std::string target = args.back() == "-c" ? "out.pdf.jdf" : args.back();
    SCOPED_TRACE(target);
    std::vector<std::string> command = {"-j", "keep.json", "a.pdf"};
    command.insert(command.end(), args.begin(), args.end());
    auto run = job.impose(command);
    EXPECT_EQ(run.status, 1);
    const std::string why =
        args.back() == "-c" ? "a file of that name exists" : "it is not a regular file";
    EXPECT_EQ(run.err, "Error: Not writing " + target + ": " + why + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(job.dir.path() / "dangling"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(job.dir.path() / "a-tavelkin.pdf"));

  const fs::path real = job.dir.write("real.json", "old");
  fs::create_symlink("real.json", job.dir.path() / "link.json");
  auto run = job.impose({"-j", "keep.json", "a.pdf", "-m", "link.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(job.dir.path() / "link.json"));
  EXPECT_EQ(read_file(real).rfind("{\n  \"tavelkinManifestVersion\"", 0), 0u) << read_file(real);
}

// A manifest in a folder that cannot take it, or a path that names no
// file, is refused before anything is written: no output, no JDF file, no
// manifest, and the run never starts.
TEST(CommandFiles, ManifestFolderIsCheckedBeforeAnything) {
  Job job;
  job.book("book.pdf", 1);
  job.dir.write("keep.json", "[]");
  job.dir.write("plain.txt", "a file, not a folder");
  fs::create_directory(job.dir.path() / "locked");
  fs::permissions(job.dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* manifest;
    std::string err;
  };
  std::vector<Case> cases = {
      {"no/dir/m.json",
       "Error: Not writing no/dir/m.json: the manifest (-m) cannot be written in no/dir\n\n"
       "Caused by:\n    No such file or directory (os error 2)\n"},
      {"plain.txt/m.json",
       "Error: Not writing plain.txt/m.json: the manifest (-m) cannot be written in plain.txt\n\n"
       "Caused by:\n    Not a directory (os error 20)\n"},
  };
  for (const char* folder : {"", "no/dir/", "plain.txt/.", ".."}) {
    cases.push_back({folder, "Error: Not writing the manifest (-m) to \"" + std::string(folder) +
                                 "\": that is no file name\n"});
  }
  // The system lets its administrator write in any folder.
  if (::geteuid() != 0) {
    cases.push_back({"locked/m.json",
                     "Error: Not writing locked/m.json: the manifest (-m) cannot be written in "
                     "locked\n\nCaused by:\n    Permission denied (os error 13)\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    auto run = job.impose({"-j", "keep.json", "book.pdf", "-o", "out.pdf", "-c", "-m", c.manifest});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(job.files(), (std::set<std::string>{"book.pdf", "keep.json", "locked", "plain.txt"}));
    EXPECT_TRUE(fs::is_empty(job.dir.path() / "locked"));
  }
  fs::permissions(job.dir.path() / "locked", fs::perms::owner_all);
}

// An out-path in a folder that cannot take it is refused before any step
// runs (nothing is read, nothing written), naming the output's role.
TEST(CommandFiles, OutputFolderIsCheckedBeforeAnyStep) {
  Job job;
  job.book("book.pdf", 2);
  job.book("other.pdf", 1);
  job.dir.write("split.json", "[{\"kind\": \"Split\", \"chunkSize\": 1}]");
  job.dir.write("plain.txt", "a file, not a folder");
  fs::create_directory(job.dir.path() / "locked");
  fs::permissions(job.dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::vector<std::string> outs;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"no/dir/o.pdf"},
       "Error: Not writing no/dir/o.pdf: the output cannot be written in no/dir\n\n"
       "Caused by:\n    No such file or directory (os error 2)\n"},
      {{"plain.txt/o.pdf"},
       "Error: Not writing plain.txt/o.pdf: the output cannot be written in plain.txt\n\n"
       "Caused by:\n    Not a directory (os error 20)\n"},
      {{"a.pdf", "no/b.pdf"},
       "Error: Not writing no/b.pdf: the output of other.pdf cannot be written in no\n\n"
       "Caused by:\n    No such file or directory (os error 2)\n"},
  };
  // The system lets its administrator write in any folder.
  if (::geteuid() != 0) {
    cases.push_back({{"locked/o.pdf"},
                     "Error: Not writing locked/o.pdf: the output cannot be written in locked\n\n"
                     "Caused by:\n    Permission denied (os error 13)\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outs.back());
    std::vector<std::string> args = {"-j", "split.json", "book.pdf"};
    if (c.outs.size() > 1) args.push_back("other.pdf");
    for (const std::string& out : c.outs) {
      args.push_back("-o");
      args.push_back(out);
    }
    args.insert(args.end(), {"-c", "-m", "m.json"});
    auto run = job.impose(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(job.files(), (std::set<std::string>{"book.pdf", "other.pdf", "split.json", "locked",
                                                  "plain.txt"}));
  }
  fs::permissions(job.dir.path() / "locked", fs::perms::owner_all);
}

// The manifest never replaces a PDF or a JDF file, told by its content
// whatever its name, and through a link too: the command is refused before
// anything is written, naming the file. An earlier manifest, or any other
// file, is replaced.
TEST(CommandFiles, ManifestNeverReplacesAPdfOrJdfFile) {
  struct Case {
    const char* name;
    const char* manifest;
    std::string err;  // empty: replaced
  };
  const Case cases[] = {
      {"an earlier output", "old.pdf",
       "Error: Not writing old.pdf: the manifest (-m) would replace a PDF file\n"},
      {"its JDF file", "old.pdf.jdf",
       "Error: Not writing old.pdf.jdf: the manifest (-m) would replace a JDF file\n"},
      {"a PDF file named as JSON", "pdf.json",
       "Error: Not writing pdf.json: the manifest (-m) would replace a PDF file\n"},
      {"a JDF file named as XML", "cut.xml",
       "Error: Not writing cut.xml: the manifest (-m) would replace a JDF file\n"},
      {"a link to a PDF file", "link.json",
       "Error: Not writing link.json: the manifest (-m) would replace a PDF file\n"},
      {"a PDF file behind 2,000 bytes of junk, as the reader opens it", "junk.json",
       "Error: Not writing junk.json: the manifest (-m) would replace a PDF file\n"},
      {"an earlier manifest", "m.json", ""},
      {"an earlier manifest named as PDF", "m.pdf", ""},
      {"a text file", "notes.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.book("book.pdf", 2);
    job.dir.write("keep.json", "[]");
    ASSERT_EQ(
        job.impose({"-j", "keep.json", "book.pdf", "-o", "old.pdf", "-c", "-m", "m.json"}).status,
        0);
    fs::copy_file(job.dir.path() / "old.pdf", job.dir.path() / "pdf.json");
    fs::copy_file(job.dir.path() / "old.pdf.jdf", job.dir.path() / "cut.xml");
    fs::copy_file(job.dir.path() / "m.json", job.dir.path() / "m.pdf");
    fs::create_symlink("old.pdf", job.dir.path() / "link.json");
    job.dir.write("notes.txt", "notes");
    job.dir.write("junk.json", std::string(2000, 'x') + read_file(job.dir.path() / "old.pdf"));
    const fs::path target = job.dir.path() / c.manifest;
    const std::string before = read_file(target);
    const std::set<std::string> files = job.files();
    auto run = job.impose({"-j", "keep.json", "book.pdf", "-o", "new.pdf", "-c", "-m", c.manifest});
    if (!c.err.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(read_file(target), before);
      EXPECT_EQ(job.files(), files);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Reading book.pdf...\nWrote new.pdf.\nWrote manifest to " +
                           std::string(c.manifest) + "\n");
    const auto manifest = nlohmann::json::parse(read_file(target));
    EXPECT_EQ(manifest["outFiles"][0]["filePath"], "new.pdf");
  }
}

// A converter that tells it has started, then blocks until the test lets it
// go (or a signal ends it).
constexpr const char* kBlockingConverter =
    "#!/bin/sh\necho started > \"$READY\"\nexec /bin/cat \"$BLOCK\"\n";

// SIGTERM, SIGINT, SIGHUP or SIGPIPE during a Nest step, while its run
// folder holds a copy of the user's document: the program ends by that
// signal, the run folder is gone, its converter ended, and no output or
// input changed.
TEST(CommandFiles, SignalsLeaveNoRunFolderBehind) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(sig);
    Job job;
    const fs::path book = job.book("book.pdf", 1);
    const std::string original = read_file(book);
    const fs::path pdftopng = job.dir.write("pdftopng", kBlockingConverter, true);
    const fs::path ready = job.dir.path() / "ready";
    const fs::path block = job.dir.path() / "block";
    ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(block.c_str(), 0600), 0);
    job.dir.write("nest.json",
                  "[{\"kind\": \"Nest\", \"paperWidth\": 600, \"paperHeight\": 600, "
                  "\"leftMargin\": 0, \"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, "
                  "\"padding\": 0, \"pixelsPerPoint\": 0}]");
    testing::RunOptions options;
    options.cwd = job.dir.path();
    options.env = {"TMPDIR=" + job.tmp.path().string(), "TAVELKIN_TO_PNG=" + pdftopng.string(),
                   "READY=" + ready.string(), "BLOCK=" + block.string()};
    const pid_t pid = testing::start_tavelkin(
        {"impose", "-j", "nest.json", "book.pdf", "-m", "m.json", "-c"}, options);
    // Blocks until the converter has started.
    const int ready_fd = open(ready.c_str(), O_RDONLY);
    ASSERT_GE(ready_fd, 0);
    char line[16] = {};
    EXPECT_GT(read(ready_fd, line, sizeof line), 0);
    EXPECT_FALSE(job.tmp_is_empty());
    kill(pid, sig);
    EXPECT_EQ(testing::wait_for_signal(pid), sig);
    close(ready_fd);
    // Lets a converter go that was not yet known to the program.
    const int release = open(block.c_str(), O_RDWR | O_NONBLOCK);
    if (release >= 0) close(release);
    EXPECT_TRUE(job.tmp_is_empty());
    EXPECT_EQ(job.files(),
              (std::set<std::string>{"block", "book.pdf", "nest.json", "pdftopng", "ready"}));
    EXPECT_EQ(read_file(book), original);
  }
}

// With the output a pipe nobody reads, the program ends by SIGPIPE and
// leaves nothing behind.
TEST(CommandFiles, ClosedOutputPipeEndsTheProgramCleanly) {
  Job job;
  job.book("book.pdf", 2);
  job.dir.write("keep.json", "[]");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  testing::RunOptions options;
  options.cwd = job.dir.path();
  options.env = {"TMPDIR=" + job.tmp.path().string(), "TAVELKIN_LOG_LEVEL=trace"};
  options.stdout_path = "/dev/fd/" + std::to_string(fds[1]);
  const pid_t pid = testing::start_tavelkin({"impose", "-j", "keep.json", "book.pdf"}, options);
  close(fds[1]);
  EXPECT_EQ(testing::wait_for_signal(pid), SIGPIPE);
  EXPECT_TRUE(job.tmp_is_empty());
  EXPECT_EQ(job.files(), (std::set<std::string>{"book.pdf", "keep.json"}));
}

}  // namespace
}  // namespace cli
