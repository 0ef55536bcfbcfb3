/*
 * Checks read_whole_file, which returns a file's bytes as a string as long as they fit a given
 * bound. The tests cover a file of exactly the bound, an empty one and a range of paths that must
 * end in an error. Some of those are special files or /proc entries, where the size reported by
 * the system can't be relied on.
 */
#include "files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace corvel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kOneMiB = std::uint64_t{1} << 20;

class WholeFile : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  const testing::TempFolder folder_{"whole_file"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(WholeFile, ReadsEveryByteUpToTheBound) {
  // The length of 9 takes in the final zero byte. With the filler the file is exactly 1 MiB, which
  // shows that the bound itself is still allowed; one byte more is refused in the next test.
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n\0", 9) + std::string(kOneMiB - 9, 'x');
  auto read = read_whole_file(write("full.png", bytes), kOneMiB);
  ASSERT_TRUE(read.has_value()) << read.error().render();
  EXPECT_EQ(*read, bytes);
  auto empty = read_whole_file(write("empty.png", ""), kOneMiB);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
}

// Files that are regular to stat but hold no stored bytes: each is an
// error, at once and within the bound, never an exception.
TEST_F(WholeFile, RefusalsAreErrors) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  const fs::path large = write("large.png", std::string(kOneMiB + 1, 'x'));
  struct Case {
    fs::path path;
    std::string message;  // empty: the system's own text
  };
  const std::string no_size =
      " gives more than the 0 bytes its size says: it is still being written, or is no file of "
      "stored bytes";
  // The /proc entries report a size of 0. Reading pagemap gives data all the same, so the reader
  // has to try beyond the stated size to notice.
  for (const Case& c : {
           Case{large, large.string() + " is larger than 1 MiB"},
           Case{dir_ / "pipe.png",
                (dir_ / "pipe.png").string() + " is a named pipe, not a regular file"},
           Case{dir_ / "gone.png", "No such file or directory (os error 2)"},
           Case{"/proc/self/mem", ""},
           Case{"/proc/self/clear_refs", ""},
           Case{"/proc/self/pagemap", "/proc/self/pagemap" + no_size},
       }) {
    SCOPED_TRACE(c.path.string());
    auto read = read_whole_file(c.path, kOneMiB);
    ASSERT_FALSE(read.has_value());
    // Where no message is listed the wording is left open, and the test asks only for an error
    // with some text.
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().render(), c.message);
    }
    EXPECT_FALSE(read.error().render().empty());
  }
}

}  // namespace
}  // namespace corvel
