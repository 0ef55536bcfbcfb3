/*
 * Checks write_new_file, which creates a file and lets a callback fill it through a ByteSink. The
 * tests compare the bytes on disk with what the callback wrote, and they check that a taken name
 * is refused and that the callback's own error is the one returned.
 */
#include "files/new_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/read_file.h"
#include "support/temp_folder.h"

namespace corvel {
namespace {

namespace fs = std::filesystem;

class NewFile : public ::testing::Test {
 protected:
  const testing::TempFolder folder_{"new_file"};
  // Refers into folder_, which must therefore be declared, and so constructed, before it.
  const fs::path& dir_ = folder_.path();
};

TEST_F(NewFile, SmallAndLargeWritesArriveInOrder) {
  const std::string large(200 * 1024, 'L');
  std::string expected;
  auto written = write_new_file(dir_ / "out.json", [&](ByteSink& sink) -> Result<void> {
    for (int i = 0; i < 3000; ++i) {
      const std::string piece = std::to_string(i) + ",";
      expected += piece;
      if (auto w = sink.write(piece); !w) return w;
    }
    expected += large + "end";
    // Thousands of small pieces come before this 200 KiB one. If it overtook any that were still
    // buffered, the order in the file would be wrong.
    if (auto w = sink.write(large); !w) return w;
    return sink.write("end");
  });
  ASSERT_TRUE(written.has_value()) << written.error().render();
  EXPECT_EQ(testing::read_file(dir_ / "out.json"), expected);
}

TEST_F(NewFile, NothingAtTheNameIsWrittenThroughOrOver) {
  std::ofstream(dir_ / "kept.txt") << "old";
  fs::create_symlink(dir_ / "kept.txt", dir_ / "link.txt");
  // The target doesn't exist, so a check that follows links would take the name for free, and
  // writing through the link would create nowhere.txt.
  fs::create_symlink(dir_ / "nowhere.txt", dir_ / "dangling.txt");
  fs::create_directory(dir_ / "folder");
  for (const char* name : {"kept.txt", "link.txt", "dangling.txt", "folder"}) {
    SCOPED_TRACE(name);
    auto written = write_new_file(dir_ / name, [](ByteSink& sink) { return sink.write("new"); });
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), ErrorKind::AlreadyExists);
  }
  EXPECT_EQ(testing::read_file(dir_ / "kept.txt"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.txt"));
}

TEST_F(NewFile, TheWritersErrorWinsAndWhatCameBeforeIsKept) {
  auto written = write_new_file(dir_ / "cut.jdf", [](ByteSink& sink) -> Result<void> {
    // These bytes must be in the file at the end although the callback fails right after writing
    // them.
    if (auto w = sink.write("<JDF"); !w) return w;
    return Error::msg("no more");
  });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(), "no more");
  EXPECT_EQ(testing::read_file(dir_ / "cut.jdf"), "<JDF");
}

}  // namespace
}  // namespace corvel
