/*
 * Checks seekable byte sources by what a caller sees: the position a seek returns, the bytes a
 * read hands out and the bytes left after a write. A shared loop drains a source from wherever it
 * stands until a read gives nothing, so tests seek first. Buffered reading and backward search
 * then run on top of a memory source, and the closing tests lend a boxed source out, put it back
 * and provoke the calls that end the process.
 */
#include "cos/store/document_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bytes/reverse_reader.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

// `chunk` must be above zero: an empty buffer would read nothing and pass for the end of the
// source. A failed read is recorded and ends the loop with what came before it.
std::string read_all(SeekableSource& source, std::size_t chunk) {
  std::string out, buf(chunk, '\0');
  for (;;) {
    auto got = source.read(std::span<char>(buf.data(), buf.size()));
    EXPECT_TRUE(got.has_value());
    if (!got || *got == 0) return out;
    out.append(buf.data(), *got);
  }
}

TEST(MemoryReadWriteSeek, ReadsSeeksAndWritesPastTheEnd) {
  MemoryReadWriteSeek mem("hello world");
  EXPECT_EQ(*mem.seek(SeekFrom::End, -5), 6u);
  EXPECT_EQ(read_all(mem, 3), "world");
  // Draining left the position at 11, so going back 100 would land before the start.
  EXPECT_FALSE(mem.seek(SeekFrom::Current, -100).has_value());
  ASSERT_TRUE(mem.seek(SeekFrom::Start, 13).has_value());
  ASSERT_TRUE(mem.write("!").has_value());
  // Writing at 13 fills bytes 11 and 12 with zeros. The explicit length keeps the literal from
  // ending at the first of them.
  EXPECT_EQ(mem.data(), std::string("hello world\0\0!", 14));
}

TEST(FileReadWriteSeek, ReadsThroughItsWindowAndSeesItsOwnWrites) {
  const corvel::testing::TempFolder dir("read_write_seek");
  const auto path = dir / "data.bin";
  std::string data(200000, 'a');
  for (std::size_t i = 0; i < data.size(); i += 1000) data[i] = 'b';
  {
    auto file = FileReadWriteSeek::create_new(path);
    ASSERT_TRUE(file.has_value()) << file.error().render();
    ASSERT_TRUE((*file)->write(data).has_value());
    EXPECT_FALSE(FileReadWriteSeek::create_new(path).has_value());
  }
  auto file = FileReadWriteSeek::open_fallback_read_only(path);
  ASSERT_TRUE(file.has_value());
  FileReadWriteSeek& f = **file;
  EXPECT_EQ(*f.seek(SeekFrom::Start, 99999), 99999u);
  char c[3];
  ASSERT_EQ(*f.read(std::span<char>(c, 3)), 3u);
  EXPECT_EQ(std::string(c, 3), "aba");
  ASSERT_TRUE(f.seek(SeekFrom::Start, 100001).has_value());
  // Overwrites bytes the read above has just covered; a window left stale would give "baa" below.
  ASSERT_TRUE(f.write("XY").has_value());
  ASSERT_TRUE(f.seek(SeekFrom::Start, 100000).has_value());
  ASSERT_EQ(*f.read(std::span<char>(c, 3)), 3u);
  EXPECT_EQ(std::string(c, 3), "bXY");
  EXPECT_EQ(*f.seek(SeekFrom::End, 0), 200000u);
  EXPECT_EQ(read_all(f, 70000).size(), 0u);
  ASSERT_TRUE(f.seek(SeekFrom::Start, 0).has_value());
  EXPECT_EQ(read_all(f, 70000).size(), 200000u);
  std::filesystem::remove(path);
  EXPECT_FALSE(FileReadWriteSeek::open_fallback_read_only(path).has_value());
}

TEST(BufferedReader, PositionCountsOnlyBytesHandedOut) {
  std::string data(20000, 'x');
  data[9000] = 'y';
  MemoryReadWriteSeek mem(data);
  for (bool buffered : {true, false}) {
    SCOPED_TRACE(buffered);
    BufferedReader reader(mem, buffered);
    ASSERT_EQ(*reader.seek(SeekFrom::Start, 8999), 8999u);
    char c[2];
    ASSERT_EQ(*reader.read(std::span<char>(c, 2)), 2u);
    EXPECT_EQ(c[1], 'y');
    // 8999 plus the two bytes read, however far the buffer has read ahead.
    EXPECT_EQ(*reader.position(), 9001u);
    EXPECT_EQ(read_all(reader, 7).size(), 20000u - 9001u);
  }
}

TEST(ReverseReader, FindsTheLastOccurrenceAcrossBlockBorders) {
  struct Case {
    std::size_t at;
    std::size_t size;
  };
  // Offsets straddling the 16384-byte block border, at the start and at the end.
  for (const Case& c :
       {Case{0, 40000}, Case{40000 - 16384 - 4, 40000}, Case{40000 - 9, 40000}, Case{3, 12}}) {
    SCOPED_TRACE(c.at);
    std::string data(c.size, ' ');
    data.replace(0, 9, "startxref");  // an earlier, obsolete one
    // May overlap the first word: at 3, "stastartxref" is left, with a single match.
    data.replace(c.at, 9, "startxref");
    MemoryReadWriteSeek mem(data);
    auto found = rfind_in_file(mem, "startxref");
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(**found, c.at);
  }
  MemoryReadWriteSeek none(std::string(50000, 'a'));
  // The outer result tells that the search ran, the inner one whether it found anything.
  EXPECT_FALSE(rfind_in_file(none, "startxref")->has_value());
}

TEST(ReadWriteSeekBox, LendsTheSourceAndTakesItBack) {
  ReadWriteSeekBox box(std::make_unique<MemoryReadWriteSeek>("abc"));
  {
    TakenSource source(box, "test");
    EXPECT_FALSE(box.is_full());
    EXPECT_EQ(*source->seek(SeekFrom::End, 0), 3u);
  }
  EXPECT_TRUE(box.is_full());
}

TEST(ReadWriteSeekBoxDeathTest, TakingTwiceStops) {
  ReadWriteSeekBox box(std::make_unique<MemoryReadWriteSeek>("abc"));
  auto first = box.take("first");
  EXPECT_DEATH(box.take("second"),
               "Attempted to take a ReadWriteSeekBox that was already taken by first.");
  // The death check ran in a child process, so here the box is still merely taken and may be
  // refilled.
  box.refill(std::move(first));
  EXPECT_DEATH(box.refill(std::make_unique<MemoryReadWriteSeek>()),
               "Attempted to refill a ReadWriteSeeekBox that was already full.");
  ReadWriteSeekBox empty;
  EXPECT_DEATH(empty.take("x"), "Attempted to take an Empty ReadWriteSeekBox.");
}

}  // namespace
}  // namespace corvel::cos
