/*
 * Checks that read_steps fails with a rendered error when the command names no steps file, and
 * otherwise returns the parsed steps with the absolute, link-resolved folder of that file.
 */
#include "impose/read_steps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "run_program.h"

namespace cli {
namespace {

// Runs the test body from another working folder, restoring the old one.
class WorkingFolder {
 public:
  // The old folder is saved before the change, which affects the whole process.
  explicit WorkingFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(ReadSteps, NoStepsArgument) {
  auto read = read_steps(CommandLine{});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().render(), "error reading --params option");
}

TEST(ReadSteps, FolderIsTheCanonicalParentEvenForARelativePath) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "jobs" / "real");
  dir.write("jobs/real/steps.json", R"([{"kind": "Merge"}])");
  std::filesystem::create_symlink(dir.path() / "jobs" / "real" / "steps.json",
                                  dir.path() / "link.json");
  const auto real_folder = std::filesystem::canonical(dir.path() / "jobs" / "real");

  // Declared after dir, so it is destroyed first and the old folder is back before dir goes.
  WorkingFolder cwd(dir.path() / "jobs");
  // From jobs, ../link.json sits in the temporary folder itself, yet jobs/real is expected: the
  // link must be resolved before the parent is taken.
  for (const char* path : {"real/steps.json", "./real/../real/steps.json", "../link.json"}) {
    SCOPED_TRACE(path);
    CommandLine command;
    command.steps = path;
    auto read = read_steps(command);
    ASSERT_TRUE(read.has_value()) << read.error().render();
    EXPECT_EQ(read->steps.size(), 1u);
    ASSERT_TRUE(read->folder.has_value());
    EXPECT_TRUE(read->folder->is_absolute());
    EXPECT_EQ(*read->folder, real_folder);
  }
}

}  // namespace
}  // namespace cli
