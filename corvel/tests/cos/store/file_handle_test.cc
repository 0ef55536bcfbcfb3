// Inputs read as they are stay within the process's bound of open inputs:
// one closed to make room is opened again by its name when read, and
// refused, naming it, when what the name opens is not the file first read.
#include "cos/store/file_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/store/document_source.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

namespace fs = std::filesystem;

// Truncating keeps an existing file and changes its bytes, which the rewritten-in-place case
// relies on. The stream closes on return, so it adds nothing to later descriptor counts.
void write_handle_input(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Listing the directory needs a descriptor too. Each call counts its own, so comparing two results
// stays exact.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Makes a single read and shrinks the result to what it gave. Errors of the seek and of the read
// both reach the caller, since either may be where a closed input is opened again.
Result<std::string> read_from(FileReadWriteSeek& file, std::uint64_t at, std::size_t size) {
  if (auto moved = file.seek(SeekFrom::Start, static_cast<std::int64_t>(at)); !moved) {
    return std::move(moved).error();
  }
  std::string out(size, '\0');
  auto got = file.read(std::span<char>(out.data(), out.size()));
  if (!got) return std::move(got).error();
  out.resize(*got);
  return out;
}

// Sets the bound for one test and puts the process's own back after it.
class InputBound {
 public:
  // The old bound is saved in the initializer, before the body replaces it.
  explicit InputBound(std::size_t bound) : before_(FileHandle::open_input_bound()) {
    FileHandle::set_open_input_bound(bound);
  }
  // Runs as well when a failed ASSERT leaves the test early, so the small bound does not leak into
  // other tests.
  ~InputBound() { FileHandle::set_open_input_bound(before_); }
  InputBound(const InputBound&) = delete;
  InputBound& operator=(const InputBound&) = delete;

 private:
  std::size_t before_;
};

// The number keeps files apart whose letters repeat after 26. Numbers of one digit give 106 bytes
// each, so `content(7)` can replace `content(1)` without changing the size.
std::string content(int i) {
  return "file " + std::to_string(i) + std::string(100, static_cast<char>('a' + i % 26));
}

TEST(FileHandle, ManyInputsReadAndSharedWithinTheBound) {
  const corvel::testing::TempFolder dir("open_inputs");
  const InputBound bound(3);
  // Taken before any input is open; all later counts are measured against it.
  const std::size_t before = open_descriptors();
  std::vector<std::unique_ptr<FileReadWriteSeek>> files;
  std::vector<std::shared_ptr<const StreamDataFile>> shared;
  for (int i = 0; i < 20; ++i) {
    const fs::path path = dir / ("in" + std::to_string(i));
    write_handle_input(path, content(i));
    auto file = FileReadWriteSeek::open_read_only(path);
    ASSERT_TRUE(file.has_value()) << file.error().render();
    auto data = (*file)->share_stream_data(path.string());
    ASSERT_TRUE(data.has_value());
    shared.push_back(*data);
    files.push_back(std::move(*file));
    // Holds although each input now has two users, its document and its shared data.
    EXPECT_LE(open_descriptors(), before + 3);
  }
  // Every input reads again, in another order than it was opened, by its
  // document and by its copies alike.
  for (int round = 0; round < 2; ++round) {
    // Twenty inputs share three places, so at least seventeen are closed when a round starts and
    // have to be opened again during it.
    for (std::size_t n = files.size(); n-- > 0;) {
      const int i = static_cast<int>(n);
      auto read = read_from(*files[n], 5, 10);
      ASSERT_TRUE(read.has_value()) << read.error().render();
      // The slice starts at the number, so bytes from another input would show: for 12 it is "12"
      // and eight times "m".
      EXPECT_EQ(*read, content(i).substr(5, 10));
      std::string copied;
      StringSink sink(copied);
      ASSERT_TRUE(shared[n]->copy(0, 7, false, sink).has_value());
      EXPECT_EQ(copied, content(i).substr(0, 7));
      EXPECT_LE(open_descriptors(), before + 3);
    }
  }
  files.clear();
  shared.clear();
  // With both kinds of owner gone, no descriptor may stay behind.
  EXPECT_EQ(open_descriptors(), before);
}

TEST(FileHandle, AClosedInputThatIsNoLongerTheFileReadIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& input, const fs::path& dir)> change;
    bool refused;
  };
  const std::vector<Case> cases{
      {"unchanged", [](const fs::path&, const fs::path&) {}, false},
      {"rewritten in place, same size",
       [](const fs::path& input, const fs::path&) { write_handle_input(input, content(7)); }, true},
      {"cut short", [](const fs::path& input, const fs::path&) { fs::resize_file(input, 3); },
       true},
      {"replaced under its name",
       [](const fs::path& input, const fs::path& dir) {
         // Writes the same bytes as the input had, so the refusal cannot come from comparing size
         // or content: it is another file under the old name.
         write_handle_input(dir / "other", content(1));
         fs::rename(dir / "other", input);
       },
       true},
      {"removed", [](const fs::path& input, const fs::path&) { fs::remove(input); }, true},
      {"its name now a link to a copy",
       [](const fs::path& input, const fs::path& dir) {
         // Here too the bytes behind the name are equal, but the link leads to a different file.
         fs::copy_file(input, dir / "copy");
         fs::remove(input);
         fs::create_symlink(dir / "copy", input);
       },
       true},
      // Not waited on: refused at once.
      {"a named pipe under its name",
       [](const fs::path& input, const fs::path&) {
         // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
         // a plain open would hang the test.
         fs::remove(input);
         // A failed ASSERT leaves this lambda, not the test; the failure is still recorded.
         ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const corvel::testing::TempFolder dir("changed_input");
    const InputBound bound(1);
    const fs::path input = dir / "book.pdf";
    write_handle_input(input, content(1));
    auto file = FileReadWriteSeek::open_read_only(input);
    ASSERT_TRUE(file.has_value());
    // Shared before the change, so the copy below is held to the same first-read file as the
    // document.
    auto data = (*file)->share_stream_data(input.string());
    ASSERT_TRUE(data.has_value());
    // Another input takes the one place: the first is closed.
    write_handle_input(dir / "second", content(2));
    auto second = FileReadWriteSeek::open_read_only(dir / "second");
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(read_from(**second, 0, 4).has_value());
    // The change comes while the first input has no descriptor. Through an open one, a removed or
    // replaced file would still read as before.
    c.change(input, dir.path());
    auto read = read_from(**file, 0, 6);
    std::string copied;
    StringSink sink(copied);
    // Tried even when the read failed: the document and the shared data must each refuse by
    // themselves.
    auto copy = (*data)->copy(0, 6, false, sink);
    if (!c.refused) {
      ASSERT_TRUE(read.has_value()) << read.error().render();
      EXPECT_EQ(*read, content(1).substr(0, 6));
      ASSERT_TRUE(copy.has_value()) << copy.error().render();
      EXPECT_EQ(copied, content(1).substr(0, 6));
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().render().find(input.string() + " was changed while it was in use"),
              std::string::npos)
        << read.error().render();
    ASSERT_FALSE(copy.has_value());
    EXPECT_NE(copy.error().render().find(input.string() + " was changed while it was in use"),
              std::string::npos)
        << copy.error().render();
  }
}

// A link is no ground for refusal in itself. This one was there from the start and still leads to
// the file first read, unlike the link put in the input's place above.
TEST(FileHandle, AnInputGivenAsALinkReadsAgainThroughIt) {
  const corvel::testing::TempFolder dir("linked_input");
  const InputBound bound(1);
  write_handle_input(dir / "real.pdf", content(3));
  fs::create_symlink(dir / "real.pdf", dir / "link.pdf");
  auto file = FileReadWriteSeek::open_read_only(dir / "link.pdf");
  ASSERT_TRUE(file.has_value());
  write_handle_input(dir / "second", content(2));
  auto second = FileReadWriteSeek::open_read_only(dir / "second");
  ASSERT_TRUE(second.has_value());
  // Takes the only place, so the next read has to follow the link again.
  ASSERT_TRUE(read_from(**second, 0, 4).has_value());
  auto read = read_from(**file, 0, 6);
  ASSERT_TRUE(read.has_value()) << read.error().render();
  EXPECT_EQ(*read, content(3).substr(0, 6));
}

}  // namespace
}  // namespace corvel::cos
