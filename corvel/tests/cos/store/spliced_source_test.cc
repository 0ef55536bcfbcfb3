// A file written into memory but for its large data: data that are an
// input's ranges stay in the input (checked against it as a PDF input is),
// other large data go into the spool, and the file reads back whole.
#include "cos/store/spliced_source.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "cos/store/file_ranges.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

namespace fs = std::filesystem;

void write_spliced_input(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A linear congruential generator: unsigned arithmetic wraps, so one size and seed give the same
// bytes in every run. Bits 16 to 23 of the state become the next byte. The tests use different
// seeds to get contents of equal length that differ.
std::string spliced_noise(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

// Copies into a string and turns a refusal into "<refused>", so a test can compare either outcome
// with one EXPECT_EQ. Bytes that reached the sink before a failure are dropped, and the error text
// is set only on failure.
std::string spliced_copy(const StreamDataFile& file, std::uint64_t at, std::uint64_t length,
                         bool framed, std::string* error = nullptr) {
  std::string out;
  StringSink sink(out);
  auto r = file.copy(at, length, framed, sink);
  if (!r && error != nullptr) *error = r.error().render();
  return r ? out : "<refused>";
}

TEST(FileRanges, JoinsTheRangesAndRefusesAChangedFile) {
  const corvel::testing::TempFolder dir("file_ranges");
  const fs::path path = dir / "image";
  write_spliced_input(path, "0123456789abcdef");
  auto handle = FileHandle::open_input(path);
  ASSERT_TRUE(handle.has_value());
  // Offsets passed to copy count in the joined data, not in the file: 2 + 3 + 6 bytes give "01",
  // "567" and "abcdef", 11 in all.
  const auto data = joined_file_ranges(*handle, "image", {{0, 2}, {5, 3}, {10, 6}});
  EXPECT_EQ(spliced_copy(*data, 0, 11, false), "01567abcdef");
  // Starts inside the first range and ends inside the third, so both joints are crossed: "1",
  // "567", "ab".
  EXPECT_EQ(spliced_copy(*data, 1, 6, false), "1567ab");
  EXPECT_EQ(spliced_copy(*data, 4, 0, false), "");
  // Only the last letter differs and the length stays 16, so comparing sizes alone would not
  // notice the change.
  write_spliced_input(path, "0123456789abcdeF");
  std::string error;
  EXPECT_EQ(spliced_copy(*data, 0, 11, false, &error), "<refused>");
  EXPECT_NE(error.find("image was changed while it was in use"), std::string::npos) << error;
}

TEST(SplicingSink, KeepsLargeDataWhereTheyLieAndReadsBackWhole) {
  const corvel::testing::TempFolder dir("splicing_sink");
  const fs::path path = dir / "image";
  const std::string file = spliced_noise(30000, 1);
  write_spliced_input(path, file);
  auto handle = FileHandle::open_input(path);
  ASSERT_TRUE(handle.has_value());
  // The data: the file without bytes 100 to 199.
  const FileRanges ranges{{0, 100}, {200, 29800}};
  const std::string data = file.substr(0, 100) + file.substr(200);
  const std::string made = spliced_noise(20000, 2);
  // The carried data are described three times over: where they lie, how long they are (29900
  // bytes) and a test of the content. The lambda holds a reference to data, so data must outlive
  // the sink.
  CarriedData carried{joined_file_ranges(*handle, "image", ranges), data.size(),
                      [&](std::string_view bytes) { return bytes == data; }};
  auto spool = SpoolFile::shared_in(dir.path());
  ASSERT_TRUE(spool.has_value()) << spool.error().render();
  SplicingSink sink({carried}, *spool);
  const std::string head = "1 0 obj\n<< /Length 29900 >>\nstream\n";
  const std::string middle = "\nendstream\nendobj\n2 0 obj\n<< /Length 20000 >>\nstream\n";
  const std::string tail = "\nendstream\nendobj\n";
  // A write of the data's length that is not the data is no carried data.
  const std::string other = spliced_noise(data.size(), 3);
  // Each part is handed over in a single write, so the large data arrive at the sink as one piece
  // that can be compared with the carried data as a whole.
  for (const std::string* part : {&head, &data, &middle, &made, &tail, &other}) {
    ASSERT_TRUE(sink.write(*part).has_value());
  }
  // The three counts split the output without overlap: 29900 bytes stay in the input, 20000 +
  // 29900 go to the spool, and the short text between them is held in memory.
  EXPECT_EQ(sink.carried(), data.size());
  EXPECT_EQ(sink.spooled(), made.size() + other.size());
  EXPECT_EQ(sink.held(), head.size() + middle.size() + tail.size());
  auto source = sink.finish("image.pdf");
  const std::string whole = head + data + middle + made + tail + other;
  // The ten spare bytes let a source that returns too much show up as a wrong length instead of
  // being cut off by the buffer.
  std::string read(whole.size() + 10, '\0');
  std::size_t got = 0;
  while (true) {
    auto n = source->read(
        std::span<char>(read.data() + got, std::min<std::size_t>(777, read.size() - got)));
    ASSERT_TRUE(n.has_value()) << n.error().render();
    if (*n == 0) break;
    got += *n;
  }
  read.resize(got);
  EXPECT_EQ(read, whole);
  auto shared = source->share_stream_data("image.pdf");
  ASSERT_TRUE(shared.has_value());
  ASSERT_NE(*shared, nullptr);
  EXPECT_EQ(spliced_copy(**shared, head.size(), data.size(), true), data);
  EXPECT_EQ(spliced_copy(**shared, head.size() + data.size() + middle.size(), made.size(), true),
            made);
  // Data not followed by "endstream" where they were measured framed.
  std::size_t cut = 10;
  while (std::isspace(static_cast<unsigned char>(data[cut])) != 0 || data[cut] == 'e') ++cut;
  EXPECT_EQ(spliced_copy(**shared, head.size(), cut, true), "<refused>");
  // Same size, other content. The carried bytes were never copied out of the input, so changing it
  // now must make the copy fail although the file was read whole before.
  write_spliced_input(path, spliced_noise(30000, 4));
  std::string error;
  EXPECT_EQ(spliced_copy(**shared, head.size(), data.size(), true, &error), "<refused>");
  EXPECT_NE(error.find("image was changed while it was in use"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvel::cos
