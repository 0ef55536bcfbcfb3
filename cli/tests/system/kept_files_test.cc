#include "system/kept_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "system/replace_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A kept file is found by any name of it: another spelling, a link, a hard
// link, or a file made under its name after it was kept; the first kept
// path that matches is the one named, with its role.
TEST(KeptFiles, FindTheFirstKeptPathOfTheSameFile) {
  testing::TempDir dir;
  const fs::path book = dir.write("book.pdf", "%PDF-1.7");
  fs::create_directories(dir.path() / "sub");
  fs::create_symlink(book, dir.path() / "link.pdf");
  fs::create_hard_link(book, dir.path() / "hard.pdf");
  KeptFiles kept;
  kept.add(dir.path() / "later.pdf");  // no file yet
  kept.add(dir.path() / "hard.pdf", "the input");
  kept.add(book, "the output");
  dir.write("later.pdf", "made after it was kept");
  fs::create_hard_link(dir.path() / "later.pdf", dir.path() / "later-hard.pdf");
  struct Case {
    fs::path target;
    const char* found;  // null: none
  };
  const Case cases[] = {
      {book, "hard.pdf"},
      {dir.path() / "sub" / ".." / "book.pdf", "hard.pdf"},
      {dir.path() / "link.pdf", "hard.pdf"},
      {dir.path() / "later.pdf", "later.pdf"},
      {dir.path() / "later-hard.pdf", "later.pdf"},
      {dir.path() / "other.pdf", nullptr},
      {dir.path() / "sub", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const KeptFile* found = kept.find(c.target);
    if (c.found == nullptr) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path.filename(), c.found);
    EXPECT_EQ(found->role, c.found == std::string("hard.pdf") ? "the input" : "");
  }
  EXPECT_EQ(kept.files().size(), 3u);
}

// A name that does not exist yet is found through any spelling of its
// folder: a link to the folder, or ".." after one, which leads to the
// link's target's parent, not back beside the link.
TEST(KeptFiles, FindANewNameThroughALinkedFolder) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "deep" / "d");
  fs::create_directory_symlink(fs::path("deep") / "d", dir.path() / "sl");
  KeptFiles kept;
  kept.add(dir.path() / "deep" / "d" / "out.pdf", "the output");
  kept.add(dir.path() / "sl" / "m.json", "the manifest (-m)");
  kept.add(dir.path() / "deep" / "up.pdf", "output 2");
  kept.add(dir.path() / "none" / "x.pdf", "output 3");
  struct Case {
    fs::path target;
    const char* role;  // null: none found
  };
  const Case cases[] = {
      {dir.path() / "sl" / "out.pdf", "the output"},
      {dir.path() / "sl" / "." / "out.pdf", "the output"},
      {dir.path() / "deep" / "d" / "m.json", "the manifest (-m)"},
      {dir.path() / "sl" / ".." / "up.pdf", "output 2"},
      {dir.path() / "up.pdf", nullptr},
      {dir.path() / "none" / ".." / "none" / "x.pdf", "output 3"},
      {dir.path() / "sl" / "x.pdf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const KeptFile* found = kept.find(c.target);
    if (c.role == nullptr) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->role, c.role);
    EXPECT_TRUE(same_file(found->path, c.target));
  }
}

}  // namespace
}  // namespace cli
