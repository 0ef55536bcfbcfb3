// What the program reads must be a regular file: a device, a named pipe or a
// folder given as an input, as a step's second file or as a sticker image
// is refused at once, naming the path, before anything is read from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "impose_job.h"
#include "run_program.h"
#include "support/labelled_book.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;
using testing::RunOptions;
using testing::RunResult;

// Far beyond what a refusal takes; reached only by a run that blocks or
// reads without end, which then fails its test rather than hanging it.
constexpr int kGuardSeconds = 120;

RunResult impose_guarded(const Job& job, std::vector<std::string> args,
                         std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = job.dir.path();
  options.env = std::move(env);
  options.env.push_back("TMPDIR=" + job.tmp.path().string());
  options.timeout_seconds = kGuardSeconds;
  args.insert(args.begin(), "impose");
  return testing::run_tavelkin(args, options);
}

std::string pipe_message(const std::string& path) {
  return path + " is a named pipe, not a regular file";
}

TEST(InputFiles, WhatIsNotARegularFileIsRefusedBeforeReading) {
  struct Case {
    const char* name;
    std::string steps;
    std::string input;
    std::string err;
  };
  const std::string keep = "[]";
  const auto insert = [](const std::string& path) {
    return "[{\"kind\": \"InsertPages\", \"filePath\": \"" + path + "\", \"insertBeforePage\": 1}]";
  };
  const auto overlay = [](const std::string& path) {
    return "[{\"kind\": \"Overlay\", \"leftPadding\": 0, \"topPadding\": 0, \"filePath\": \"" +
           path + "\", \"blendMode\": \"multiply\", \"repeat\": true, \"opacityPercent\": 50}]";
  };
  const std::string zero = "Error: /dev/zero is a character device, not a regular file\n";
  const std::string opening_zero =
      "Error: Opening /dev/zero\n\nCaused by:\n    /dev/zero is a character device, not a "
      "regular file\n";
  const std::string opening_pipe =
      "Error: Opening pipe.pdf\n\nCaused by:\n    " + pipe_message("pipe.pdf") + "\n";
  for (const Case& c : {
           Case{"device as input", keep, "/dev/zero", zero},
           Case{"pipe as input", keep, "pipe.pdf", "Error: " + pipe_message("pipe.pdf") + "\n"},
           Case{"pipe as image input", keep, "pipe.png",
                "Error: " + pipe_message("pipe.png") + "\n"},
           Case{"folder as input", keep, "folder.pdf",
                "Error: folder.pdf is a folder, not a regular file\n"},
           Case{"device to insert", insert("/dev/zero"), "book.pdf", opening_zero},
           Case{"pipe to insert", insert("pipe.pdf"), "book.pdf", opening_pipe},
           Case{"device to overlay", overlay("/dev/zero"), "book.pdf", opening_zero},
           Case{"pipe to overlay", overlay("pipe.pdf"), "book.pdf", opening_pipe},
       }) {
    SCOPED_TRACE(c.name);
    Job job;
    job.book("book.pdf", 2);
    ASSERT_EQ(::mkfifo((job.dir.path() / "pipe.pdf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((job.dir.path() / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(job.dir.path() / "folder.pdf");
    job.dir.write("steps.json", c.steps);
    const auto before = job.files();
    auto run = impose_guarded(job, {"-j", "steps.json", c.input, "-m", "m.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    auto after = job.files();
    after.erase("m.json");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(job.tmp_is_empty());
    const auto manifest = nlohmann::json::parse(testing::read_file(job.dir.path() / "m.json"));
    EXPECT_EQ(manifest["errors"].size(), 1U) << manifest.dump();
  }
}

TEST(InputFiles, ALinkToARegularFileIsRead) {
  Job job;
  job.book("book.pdf", 2);
  fs::create_symlink("book.pdf", job.dir.path() / "link.pdf");
  job.dir.write("steps.json",
                "[{\"kind\": \"InsertPages\", \"filePath\": \"link.pdf\", \"insertBeforePage\": 1}]");
  auto run = impose_guarded(job, {"-j", "steps.json", "link.pdf", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("out.pdf").size(), 4U);
}

// The steps themselves may still come through a pipe.
TEST(InputFiles, StepsThroughANamedPipe) {
  Job job;
  job.book("book.pdf", 1);
  const fs::path pipe = job.dir.path() / "steps.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    FILE* out = std::fopen(pipe.c_str(), "w");
    if (out != nullptr) std::fputs("[]", out);
    std::_Exit(out != nullptr && std::fclose(out) == 0 ? 0 : 1);
  }
  auto run = impose_guarded(job, {"-j", "steps.pipe", "book.pdf"});
  // A writer the program never read from would wait for ever.
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(job.dir.path() / "book-tavelkin.pdf"));
}

TEST(InputFiles, ListedStickerImageThatIsAPipe) {
  Job job;
  job.book("book.pdf", 1);
  ASSERT_EQ(::mkfifo((job.dir.path() / "sticker.png").c_str(), 0600), 0);
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 50, \"paperHeight\": 50, \"leftMargin\": 0, "
                "\"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, \"padding\": 0, "
                "\"pixelsPerPoint\": 1.0, \"pagePng\": [\"sticker.png\"]}]");
  auto run = impose_guarded(job, {"-j", "nest.json", "book.pdf"});
  EXPECT_EQ(run.status, 1);
  const std::string path = (fs::canonical(job.dir.path()) / "sticker.png").string();
  EXPECT_EQ(run.err, "Error: step 1 (Nest): Opening " + path + "\n\nCaused by:\n    " +
                         pipe_message(path) + "\n");
  EXPECT_TRUE(job.tmp_is_empty());
}

// Files of the system that are regular to stat but hold no stored bytes:
// a read the system refuses, or one without end. Named as a sticker image,
// as an image input (through a link with an image's name), as the main
// input or as a step's second file, each ends the run with an error,
// never an abort, and leaves nothing behind.
TEST(InputFiles, SystemFilesThatAreNoStoredBytes) {
  const auto nest = [](const std::string& png) {
    return "[{\"kind\": \"Nest\", \"paperWidth\": 50, \"paperHeight\": 50, \"leftMargin\": 0, "
           "\"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, \"padding\": 0, "
           "\"pixelsPerPoint\": 1.0, \"pagePng\": [\"" +
           png + "\"]}]";
  };
  const auto insert = [](const std::string& path) {
    return "[{\"kind\": \"InsertPages\", \"filePath\": \"" + path + "\", \"insertBeforePage\": 1}]";
  };
  struct Case {
    std::string steps;
    std::string input;
    std::string err_start;  // what standard error begins with
  };
  std::vector<Case> cases;
  for (const std::string path : {"/proc/self/mem", "/proc/self/clear_refs", "/proc/self/pagemap"}) {
    cases.push_back({nest(path), "book.pdf", "Error: step 1 (Nest): Opening " + path + "\n\nCaused by:\n    "});
    cases.push_back({"[]", path, "Error: Reading " + path + "\n\nCaused by:\n    "});
    cases.push_back({insert(path), "book.pdf", "Error: Opening " + path + "\n\nCaused by:\n    "});
  }
  cases.push_back({"[]", "mem.png", "Error: Reading mem.png\n\nCaused by:\n    "});
  cases.push_back({"[]", "pagemap.png",
                   "Error: Reading pagemap.png\n\nCaused by:\n    pagemap.png gives more than the "
                   "0 bytes its size says: it is still being written, or is no file of stored "
                   "bytes\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.steps);
    Job job;
    job.book("book.pdf", 2);
    fs::create_symlink("/proc/self/mem", job.dir.path() / "mem.png");
    fs::create_symlink("/proc/self/pagemap", job.dir.path() / "pagemap.png");
    job.dir.write("steps.json", c.steps);
    const auto before = job.files();
    auto run = impose_guarded(job, {"-j", "steps.json", c.input});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0U) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    EXPECT_EQ(job.files(), before);
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

// An encrypted document is refused before the converter rasterises any page.
TEST(InputFiles, NestRefusesAnEncryptedInputBeforeConverting) {
  Job job;
  job.dir.write("locked.pdf",
                ops::testing::with_encrypt(ops::testing::labelled_book(2, "/MediaBox [0 0 30 50]")));
  const fs::path ran = job.dir.path() / "converter-ran";
  const fs::path converter =
      job.dir.write("pdftopng", "#!/bin/sh\ntouch '" + ran.string() + "'\nexit 1\n", true);
  job.dir.write("nest.json",
                "[{\"kind\": \"Nest\", \"paperWidth\": 50, \"paperHeight\": 50, \"leftMargin\": 0, "
                "\"topMargin\": 0, \"rightMargin\": 0, \"bottomMargin\": 0, \"padding\": 0, "
                "\"pixelsPerPoint\": 0}]");
  auto run = impose_guarded(job, {"-j", "nest.json", "locked.pdf"},
                            {"TAVELKIN_TO_PNG=" + converter.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, testing::encrypted_refusal("step 1 (Nest): locked.pdf: encrypted"));
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_TRUE(job.tmp_is_empty());
}

}  // namespace
}  // namespace cli
