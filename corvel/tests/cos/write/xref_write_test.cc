/*
 * Checks the building blocks of a cross-reference section in its two forms. For the text form,
 * build_xref_table turns entries into a table or an error, and render_xref_table prints that
 * table. For the stream form, encode_xref_rows packs rows into binary fields and chooses the field
 * widths itself. Both forms group neighbouring object numbers into runs.
 */
#include "cos/write/xref_write.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::cos {
namespace {

TEST(ConsecutiveRuns, GroupsInListOrder) {
  struct Case {
    std::vector<std::uint32_t> in;
    std::vector<XrefRun> out;
  };
  // A run is a first number and a count, and it grows only while the next number is exactly one
  // higher. The input is neither sorted nor rid of duplicates: 4 after 10 starts a new run, and 3,
  // 3 gives two runs of one. The last case guards against 32-bit wraparound, where 4294967295 + 1
  // would equal 0 and join the two.
  for (const Case& c :
       {Case{{}, {}}, Case{{5}, {{5, 1}}}, Case{{0, 1, 2, 9, 10, 4}, {{0, 3}, {9, 2}, {4, 1}}},
        Case{{3, 3}, {{3, 1}, {3, 1}}}, Case{{4294967295u, 0}, {{4294967295u, 1}, {0, 1}}}}) {
    EXPECT_EQ(consecutive_runs(c.in), c.out);
  }
}

TEST(BigEndianField, WidthsAndBytesNeeded) {
  std::string out;
  big_endian_field(0x0102, 3, out);
  big_endian_field(0xabcdef, 2, out);  // only the low bytes
  // A width of 0 appends nothing, so a column of zeros can be left out altogether.
  big_endian_field(7, 0, out);
  EXPECT_EQ(out, std::string("\x00\x01\x02\xcd\xef", 5));
  EXPECT_EQ(bytes_needed(0), 0u);
  EXPECT_EQ(bytes_needed(255), 1u);
  EXPECT_EQ(bytes_needed(256), 2u);
  EXPECT_EQ(bytes_needed(65535), 2u);
  EXPECT_EQ(bytes_needed(~0ULL), 8u);
}

TEST(XrefTable, LinesRunsAndFreeHead) {
  // The fields are object number, generation and offset. Objects 0, 1 and 5, 6 make two
  // subsections, and object 0 is the one printed as free.
  const std::vector<TableEntry> entries{{0, 65535, 0}, {1, 0, 15}, {5, 0, 12345}, {6, 2, 99}};
  auto table = build_xref_table(entries);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(render_xref_table(*table),
            "xref\n"
            "0 2\n"
            "0000000000 65535 f \n"
            "0000000015 00000 n \n"
            "5 2\n"
            "0000012345 00000 n \n"
            "0000000099 00002 n \n");
}

TEST(XrefTable, NoEntriesStillGiveAReadableTable) {
  auto table = build_xref_table({});
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(render_xref_table(*table), "xref\n0 1\n0000000000 65535 f \n");
}

TEST(XrefTable, OffsetBeyondTenDigitsFailsClearly) {
  const std::vector<TableEntry> fits{{7, 0, kMaxTableOffset}};
  EXPECT_TRUE(build_xref_table(fits).has_value());
  // One more than the limit has eleven digits, and the offset column is ten wide.
  const std::vector<TableEntry> too_far{{7, 0, kMaxTableOffset + 1}};
  auto table = build_xref_table(too_far);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().render(),
            "offset 10000000000 of object 7 does not fit a cross-reference table");
}

TEST(XrefRows, NarrowestWidthsAndIndex) {
  const std::vector<StreamRow> rows{{0, RowType::Free, 0, 65535},
                                    {3, RowType::Compressed, 9, 0},
                                    {4, RowType::Offset, 300, 0},
                                    {9, RowType::Offset, 17, 0}};
  const XrefRows out = encode_xref_rows(rows);
  // The type takes one byte. The largest second value is 300 (0x012c) and the largest third is
  // 65535, so both need two, which makes 5 bytes a row and 20 in all.
  EXPECT_EQ(out.widths, (std::array<std::uint64_t, 3>{1, 2, 2}));
  EXPECT_EQ(out.index, (std::vector<XrefRun>{{0, 1}, {3, 2}, {9, 1}}));
  EXPECT_EQ(out.data, std::string("\x00\x00\x00\xff\xff"
                                  "\x02\x00\x09\x00\x00"
                                  "\x01\x01\x2c\x00\x00"
                                  "\x01\x00\x11\x00\x00",
                                  20));
  ASSERT_EQ(out.subsections.size(), 3u);
  EXPECT_EQ(out.subsections[1].first, 3u);
  // Objects 3 and 4 share this subsection: two rows of 5 bytes.
  EXPECT_EQ(out.subsections[1].second.size(), 10u);

  // Generation-0 objects only: the third field needs no byte at all.
  const std::vector<StreamRow> plain{{12, RowType::Offset, 70000, 0}};
  // 70000 is above 65535, so the second field grows to three bytes.
  EXPECT_EQ(encode_xref_rows(plain).widths, (std::array<std::uint64_t, 3>{1, 3, 0}));
}

}  // namespace
}  // namespace corvel::cos
