#pragma once
// A job folder for the impose command's tests: the input files, a private
// temporary folder for the program, and the program run inside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/labelled_book.h"
#include "support/numbered_sheets.h"
#include "support/tool_oracle.h"

namespace cli::testing {

// A job folder: the files, a private temporary folder for the program, and
// the program run inside it.
struct Job {
  TempDir dir;
  TempDir tmp;

  std::filesystem::path book(const std::string& name, std::uint64_t pages,
                             std::uint64_t first = 0) const {
    return dir.write(name,
                     ops::testing::labelled_book(pages, "/MediaBox [0 0 300 500]", "", first));
  }
  RunResult impose(std::vector<std::string> args, std::vector<std::string> env = {}) const {
    RunOptions options;
    options.cwd = dir.path();
    options.env = std::move(env);
    options.env.push_back("TMPDIR=" + tmp.path().string());
    args.insert(args.begin(), "impose");
    return run_tavelkin(args, options);
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The program's temporary folders are gone after every run.
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp.path()); }
  // qpdf --check passes, and what pdftotext reads page by page.
  std::vector<std::string> checked_pages(const std::string& name) const {
    const auto check = corvel::testing::qpdf_check(dir.path() / name);
    EXPECT_EQ(check.status, 0) << name << ": " << check.output;
    return ops::testing::page_texts(dir.path() / name);
  }
};

// One run over a numbered book: the program's result, the output's path
// and the manifest as read (null when none was written).
struct ImposeRun {
  RunResult result;
  std::filesystem::path output;
  nlohmann::json manifest;
  nlohmann::json pages;  // the manifest's pages of the one output; null without them
};

// A book of `pages` numbered 200 x 300 pages imposed by `steps` in `dir`
// (book.pdf to out.pdf, with manifest.json).
inline ImposeRun impose_numbered(const TempDir& dir, int pages, const std::string& steps) {
  dir.write("book.pdf", ops::testing::numbered_book(pages, 200, 300));
  dir.write("steps.json", steps);
  RunOptions options;
  options.cwd = dir.path();
  ImposeRun run;
  run.result = run_tavelkin(
      {"impose", "-j", "steps.json", "book.pdf", "-o", "out.pdf", "-m", "manifest.json"}, options);
  run.output = dir.path() / "out.pdf";
  if (std::filesystem::exists(dir.path() / "manifest.json")) {
    run.manifest = nlohmann::json::parse(read_file(dir.path() / "manifest.json"), nullptr, false);
    const nlohmann::json& m = run.manifest;
    if (m.is_object() && m.contains("outFiles") && !m["outFiles"].empty()) {
      run.pages = m["outFiles"][0]["pages"];
    }
  }
  return run;
}

// What standard error shows for an encrypted input that is refused with
// the fault `outer` ("step 1 (Grid): locked.pdf: encrypted"): the program
// does not decrypt, and says how to, beneath the fault.
inline std::string encrypted_refusal(const std::string& outer) {
  return "Error: " + outer +
         "\n\nCaused by:\n    the file must be decrypted first, for example with qpdf: qpdf "
         "--decrypt in.pdf out.pdf, adding --password=\u2026 when it has a password\n";
}

// A run the program refuses: status 1, `message` on standard error and no
// output file.
inline void expect_refusal(int pages, const std::string& steps, const std::string& message) {
  TempDir dir;
  const ImposeRun run = impose_numbered(dir, pages, steps);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.err, message);
  EXPECT_FALSE(std::filesystem::exists(run.output));
}

}  // namespace cli::testing
