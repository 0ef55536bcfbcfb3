#pragma once
// A job folder for the impose command's tests: the input files, a private
// temporary folder for the program, and the program run inside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/labelled_book.h"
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

}  // namespace cli::testing
