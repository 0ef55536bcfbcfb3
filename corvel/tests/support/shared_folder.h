#pragma once
// The shared folder beside the project holds what the repository does not
// carry: real-world PDFs (corpus/qpdf/) and the standard fonts' metrics
// (fonts/core14-afm/). The build names it in TAVELKIN_SHARED_DIR (and
// writes it into test_paths.txt for the test programs). A test
// that needs a part of it looks that part up here and skips when it is
// absent, so that a fresh clone without the folder passes its tests:
//
//   const testing::SharedPath corpus = testing::shared_path("corpus/qpdf");
//   if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
//
// Scripts that ctest runs go through needs_shared.sh beside this file,
// which prints the same line and exits with the skip status 77.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "support/test_paths.h"

namespace corvel::testing {

struct SharedPath {
  std::filesystem::path path;  // the part asked for, inside the shared folder
  bool found = false;

  // What is missing and how to point the build at the folder, on one line.
  std::string skip_line() const {
    return "no " + path.string() +
           ": the shared folder is not there (configure with -DTAVELKIN_SHARED_DIR=DIR)";
  }
};

// `part` is a path relative to the shared folder, such as "corpus/qpdf".
inline SharedPath shared_path(std::string_view part) {
  SharedPath shared;
  shared.path = std::filesystem::path(shared_dir()) / part;
  std::error_code unreadable;
  shared.found = std::filesystem::exists(shared.path, unreadable);
  return shared;
}

}  // namespace corvel::testing
