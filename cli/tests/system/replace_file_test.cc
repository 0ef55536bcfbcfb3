/*
 * Checks how output files reach their final name: replacing an old file, creating only a new one,
 * and through the manifest and JDF writers. The general writers take a callable that fills the
 * file, and the tests make it fail, throw or let another file appear under the name partway.
 * Afterwards they compare the folder's whole listing, so that a leftover under any name is
 * noticed, and read the old file again. Files that must not be overwritten are passed in as plain
 * paths or as KeptFiles with roles.
 */
#include "system/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "jdf/jdf_writer.h"
#include "impose/manifest_file.h"
#include "run_program.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The names are sorted because directory_iterator gives them in no set order, and the tests
// compare the whole vector. Links appear under their own names, and subfolders are not entered.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

corvel::Result<void> write_text(corvel::ByteSink& sink, std::string_view text) {
  return sink.write(text);
}

TEST(ReplaceFile, WritesAndReplaces) {
  testing::TempDir dir;
  const fs::path target = dir.write("out.txt", "old");
  ASSERT_TRUE(replace_file(target, {}, [](corvel::ByteSink& s) {
                return write_text(s, "new");
              }).has_value());
  EXPECT_EQ(testing::read_file(target), "new");
  const fs::path fresh = dir.path() / "fresh.txt";
  ASSERT_TRUE(
      replace_file(fresh, {}, [](corvel::ByteSink& s) { return write_text(s, "x"); }).has_value());
  EXPECT_EQ(testing::read_file(fresh), "x");
  // A successful write must not leave its temporary file behind either, so the listing holds just
  // the two targets.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fresh.txt", "out.txt"}));
}

// A write that fails halfway leaves the old file as it was and nothing
// beside it.
TEST(ReplaceFile, FailedWriteLeavesNoPartialFile) {
  testing::TempDir dir;
  const fs::path target = dir.write("out.txt", "old");
  auto written = replace_file(target, {}, [](corvel::ByteSink& s) -> corvel::Result<void> {
    // The sink takes 100000 bytes before the error is returned, so the failure comes with data
    // already handed over and not before the write has begun.
    if (auto w = s.write(std::string(100000, 'x')); !w) return w;
    return corvel::Error::msg("broke off");
  });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(), "broke off");
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

// A fill that runs out of memory halfway leaves no sibling behind either,
// whether the file is new or replaces one.
TEST(ReplaceFile, FillThatThrowsLeavesNoPartialFile) {
  for (const FinalName final : {FinalName::New, FinalName::Replacing}) {
    testing::TempDir dir;
    const fs::path target = dir.write("out.txt", "old");
    // With New the final name is free and out.txt is only a bystander; with Replacing out.txt is
    // the target itself. Either way it must still read "old" and be the only name left.
    const fs::path made = final == FinalName::New ? dir.path() / "new.txt" : target;
    // The exception has to reach the caller as it is, not turned into an error result, so the
    // sibling must be removed while the exception passes through write_via_sibling.
    EXPECT_THROW(static_cast<void>(write_via_sibling(
                     made, final,
                     [&](const fs::path& temp) -> corvel::Result<void> {
                       // The fill gets a path, not a sink, and really creates the file, so there
                       // is something to remove. Writing by bare name into dir hits that path only
                       // because the temporary file lies in the same folder as the target.
                       dir.write(temp.filename(), "half");
                       throw std::bad_alloc();
                     })),
                 std::bad_alloc);
    EXPECT_EQ(testing::read_file(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

// A target that is an input or an output of the same command, however it
// is spelled or linked, is refused and untouched.
TEST(ReplaceFile, RefusesTheSameFileAsAKeptOne) {
  testing::TempDir dir;
  const fs::path input = dir.write("book.pdf", "%PDF-1.7 input");
  fs::create_directories(dir.path() / "sub");
  fs::create_symlink(input, dir.path() / "link.pdf");
  fs::create_hard_link(input, dir.path() / "hard.pdf");
  // The first kept path has no file behind it. It must neither match nor end the search, which has
  // to go on to input.
  const std::vector<fs::path> keep = {dir.path() / "other.pdf", input};
  for (const fs::path& target : {input, dir.path() / "sub" / ".." / "book.pdf",
                                 dir.path() / "link.pdf", dir.path() / "hard.pdf"}) {
    SCOPED_TRACE(target);
    auto written =
        replace_file(target, keep, [](corvel::ByteSink& s) { return write_text(s, "x"); });
    ASSERT_FALSE(written.has_value());
    // Both paths appear in the message as they were passed in, not resolved: the second target is
    // still shown with its "sub/..".
    EXPECT_EQ(written.error().render(),
              "Not writing " + target.string() + ": it is the same file as " + input.string());
    EXPECT_EQ(testing::read_file(input), "%PDF-1.7 input");
  }
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"book.pdf", "hard.pdf", "link.pdf", "sub"}));
}

// A kept file with a role is named by it, beside the target's role.
TEST(ReplaceFile, RefusalNamesBothRoles) {
  testing::TempDir dir;
  const fs::path input = dir.write("book.pdf", "%PDF-1.7 input");
  fs::create_hard_link(input, dir.path() / "hard.pdf");
  KeptFiles keep;
  keep.add(input, "the input");
  struct Case {
    fs::path target;
    std::string message;
  };
  // When target and kept file are spelled alike, the message says "are both" and gives the path
  // once. When only the file is the same, as with the hard link, it says "are the same file" and
  // gives both paths, the kept one first. The kept file's role comes before the target's in both.
  for (const Case& c : {
           Case{input, "Not writing " + input.string() +
                           ": the input and the manifest (-m) are both " + input.string()},
           Case{dir.path() / "hard.pdf", "Not writing " + (dir.path() / "hard.pdf").string() +
                                             ": the input and the manifest (-m) are the same "
                                             "file, " + input.string() + " and " +
                                             (dir.path() / "hard.pdf").string()},
       }) {
    SCOPED_TRACE(c.target);
    auto refused = refuse_kept_file(c.target, keep, "the manifest (-m)");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().render(), c.message);
  }
  EXPECT_TRUE(refuse_kept_file(dir.path() / "other.pdf", keep, "the output").has_value());
}

// A new file is never written over: neither one there before it is
// written, nor one that takes its name while it is written.
TEST(CreateNewFile, NeverReplacesAFile) {
  testing::TempDir dir;
  const fs::path target = dir.write("taken.jdf", "old");
  auto written =
      create_new_file(target, [](corvel::ByteSink& s) { return write_text(s, "new"); });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(),
            "Not writing " + target.string() + ": a file of that name exists");
  EXPECT_EQ(testing::read_file(target), "old");

  const fs::path later = dir.path() / "later.jdf";
  // The fill itself creates later.jdf, so a check made before writing has already passed when the
  // name is taken. The final step must therefore fail on an existing name; a plain rename would
  // silently replace the other file.
  written = create_new_file(later, [&](corvel::ByteSink& s) {
    dir.write("later.jdf", "came meanwhile");
    return write_text(s, "new");
  });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(),
            "Not writing " + later.string() + ": a file of that name exists");
  EXPECT_EQ(testing::read_file(later), "came meanwhile");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"later.jdf", "taken.jdf"}));

  ASSERT_TRUE(create_new_file(dir.path() / "fresh.jdf", [](corvel::ByteSink& s) {
                return write_text(s, "x");
              }).has_value());
  EXPECT_EQ(testing::read_file(dir.path() / "fresh.jdf"), "x");
}

// A new file is made whole or not at all: nothing of a failed write is
// left, under its name or any other, and a name that is taken (a file, a
// link to nothing, a folder) or a folder that is not there refuses it. The
// file made is the one named.
TEST(MakeNewFile, WholeOrNothing) {
  struct Case {
    const char* name;
    // Relative to the test folder, which is the working folder during the call.
    const char* target;
    bool fails_halfway;
    std::string error;  // the error's chain, empty: made
    // All that the folder holds afterwards, in the sorted order of names_in.
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"fresh name", "new.pdf", false, "", {"link", "new.pdf", "old.pdf", "sub"}},
      {"write broken off", "new.pdf", true, "broke off", {"link", "old.pdf", "sub"}},
      {"a file there", "old.pdf", false, "Create new file old.pdf|File exists (os error 17)",
       {"link", "old.pdf", "sub"}},
      {"a link to nothing there", "link", false, "Create new file link|File exists (os error 17)",
       {"link", "old.pdf", "sub"}},
      {"a folder there", "sub", false, "Create new file sub|File exists (os error 17)",
       {"link", "old.pdf", "sub"}},
      {"no such folder", "none/new.pdf", false,
       "Create new file none/new.pdf|No such file or directory (os error 2)",
       {"link", "old.pdf", "sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("old.pdf", "old");
    // A check that follows links would find no file here and call the name free. The name must
    // still be refused, and a file created through the link would show up in the listing as
    // "nowhere".
    fs::create_symlink("nowhere", dir.path() / "link");
    fs::create_directory(dir.path() / "sub");
    const fs::path cwd = fs::current_path();
    // Relative targets keep the error texts equal to those in the table. The old working folder is
    // restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests running in this folder.
    fs::current_path(dir.path());
    auto made = make_new_file(c.target, [&](corvel::ByteSink& s) -> corvel::Result<void> {
      // A failed write, or a case that is not meant to fail, returns the write's own result; only
      // a halfway failure goes on to the error below.
      if (auto w = s.write(std::string(100000, 'x')); !w || !c.fails_halfway) return w;
      return corvel::Error::msg("broke off");
    });
    fs::current_path(cwd);
    if (c.error.empty()) {
      ASSERT_TRUE(made.has_value()) << made.error().render();
      struct stat st {};
      ASSERT_EQ(::stat((dir.path() / c.target).c_str(), &st), 0);
      // The result identifies the file by device and inode. Comparing it with what stat finds
      // under the final name proves that the id belongs to the file now there, not to some other
      // one.
      EXPECT_EQ(*made, (FileId{st.st_dev, st.st_ino}));
      EXPECT_EQ(testing::read_file(dir.path() / c.target), std::string(100000, 'x'));
    } else {
      ASSERT_FALSE(made.has_value());
      std::string chain;
      // The chain runs from the outer context to the cause, joined by "|", as in "Create new file
      // sub|File exists (os error 17)".
      for (const std::string& link : made.error().chain()) chain += (chain.empty() ? "" : "|") + link;
      EXPECT_EQ(chain, c.error);
      EXPECT_EQ(testing::read_file(dir.path() / "old.pdf"), "old");
    }
    EXPECT_EQ(names_in(dir.path()), c.names);
    // The listing does not look inside folders, so this shows that nothing was put into sub when
    // it was itself the target.
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
  }
}

TEST(ReplaceFile, MissingFolderIsTheSystemError) {
  testing::TempDir dir;
  auto written = replace_file(dir.path() / "no" / "manifest.json", {},
                              [](corvel::ByteSink& s) { return write_text(s, "x"); });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(), "No such file or directory (os error 2)");
}

TEST(ManifestFile, WritesTheJsonText) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "m.json";
  ops::Manifest manifest;
  manifest.errors = {"Reading steps.json"};
  ASSERT_TRUE(write_manifest_file(path, manifest, {}).has_value());
  // The text is compared whole, which fixes the two-space indent, empty lists written as [] and no
  // newline after the last brace.
  EXPECT_EQ(testing::read_file(path),
            "{\n  \"tavelkinManifestVersion\": [\n    1,\n    1\n  ],\n"
            "  \"errors\": [\n    \"Reading steps.json\"\n  ],\n"
            "  \"warnings\": [],\n  \"outFiles\": []\n}");
  // The manifest just written now counts as a kept file, so writing to its path again is refused,
  // although replacing it would otherwise be allowed.
  const std::vector<fs::path> keep = {path};
  EXPECT_FALSE(write_manifest_file(path, ops::Manifest{}, keep).has_value());
}

// A JDF file is always a new file: a failed one leaves nothing, and a file
// of its name is never replaced.
TEST(JdfFile, FailureCarriesItsContextAndAFileOfItsNameIsKept) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "a.pdf.jdf";
  ops::OutFile out;
  out.file_path = "a.pdf";
  out.pages.resize(1);
  // An infinite box edge makes the writer fail because of its content, not the file system. The
  // message counts pages from one, so pages[0] is reported as "Page 1".
  out.pages[0].media_box[2] = std::numeric_limits<float>::infinity();
  auto written = write_jdf_file(path, out, "2024-01-01T00:00:00", "6.277");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(),
            (std::vector<std::string>{"writing JDF",
                                      "Page 1 has a box or cut block number that is not finite"}));
  // The failed attempt must leave the name free, since the next call writes to the same path and
  // would be refused if anything were there.
  EXPECT_TRUE(names_in(dir.path()).empty());
  out.pages[0].media_box[2] = 612;
  ASSERT_TRUE(write_jdf_file(path, out, "2024-01-01T00:00:00", "6.277").has_value());
  const std::string first = testing::read_file(path);
  // Only the third number of the box was set, so the other three come out as 0, and the whole
  // value 612 is written without a decimal point.
  EXPECT_NE(first.find("SurfaceContentsBox=\"0 0 612 0\""), std::string::npos);
  written = write_jdf_file(path, out, "2024-01-01T00:00:01", "6.277");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(),
            "Not writing " + path.string() + ": a file of that name exists");
  EXPECT_EQ(testing::read_file(path), first);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.pdf.jdf"});
}

}  // namespace
}  // namespace cli
