/*
 * Feeds hand-written cross-reference data to the table and stream sections and checks which entry
 * each object number gets. Raw lines or rows go in by subsection under a first object number, and
 * lookup turns one of them into an offset, compressed, free or missing entry. Damaged data are
 * reported as warnings when an entry is looked up, so the tests capture the log around the lookup.
 * The repair tests hand over a list of sections, which the repair may change in place, and read
 * the result back through that list.
 */
#include <gtest/gtest.h>

#include <string>

#include "cos/store/xref_stream.h"
#include "cos/store/xref_table.h"
#include "logging/log.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;

std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) out += l;
  return out;
}

TEST(XrefTable, LooksUpLinesAndChecksGenerations) {
  XrefTable table;
  // The lines get the numbers 0, 1 and 2 from the first number given and their order. Number 3 is
  // past the end and is therefore missing, not free.
  table.add_subsection(
      0, lines({"0000000000 65535 f\r\n", "0000000017 00000 n\r\n", "0000000081 00000 n\r\n"}));
  EXPECT_EQ(table.lookup(1), XrefEntry(XrefOffset{17, 0}));
  EXPECT_EQ(table.lookup(3), XrefEntry(XrefMissing{}));
  EXPECT_EQ(table.max_object_number(), 2u);
  // The line has generation 0, so asking for generation 1 finds nothing. A free entry answers as
  // free whatever generation is asked for, here 7 against the 65535 in the line.
  EXPECT_EQ(table.lookup_checked(1, 1), XrefEntry(XrefMissing{}));
  EXPECT_EQ(table.lookup_checked(0, 7), XrefEntry(XrefFree{}));
}

TEST(XrefTable, UnreadableLinesAreMissingWithAWarning) {
  // Each line has one fault: a blank in the offset, a letter other than "n" or "f", a minus sign,
  // and a generation above 65535.
  for (const char* line : {" 000000017 00000 n\r\n", "0000000017 00000 x\r\n",
                           "0000000017 -0000 n\r\n", "0000000017 99999 n\r\n"}) {
    SCOPED_TRACE(line);
    XrefTable table;
    table.add_subsection(4, line);
    // Created after the subsection was added, so the one expected warning must come from the
    // lookup: lines are kept raw and read on demand.
    CaptureSink sink(Level::Warn);
    EXPECT_EQ(table.lookup(4), XrefEntry(XrefMissing{}));
    EXPECT_EQ(sink.messages(Level::Warn),
              std::vector<std::string>{"Failed to parse line in xref table for object 4: " +
                                       std::string(line)});
  }
  // A plus sign counts as part of the fixed width and is accepted: "+000000017" fills the ten
  // places of the offset and reads as 17.
  XrefTable plus;
  plus.add_subsection(0, "+000000017 +0001 n\r\n");
  EXPECT_EQ(plus.lookup(0), XrefEntry(XrefOffset{17, 1}));
}

TEST(XrefTable, HighestNumberComesFromEverySubsection) {
  XrefTable table;
  // Ten blank lines cover 0 to 9 and the next subsection covers 3 and 4, so the highest number is
  // not in the subsection added last. The content of the lines plays no part in it.
  table.add_subsection(0, std::string(20 * 10, ' '));
  table.add_subsection(3, std::string(20 * 2, ' '));
  EXPECT_EQ(table.max_object_number(), 9u);
  XrefTable top;
  // Five lines from the highest 32-bit number would run past it; the answer stays at that number
  // and does not wrap to a small one.
  top.add_subsection(4294967295u, std::string(20 * 5, ' '));
  EXPECT_EQ(top.max_object_number(), 4294967295u);
  // Only 4294967290 to 4294967295 are left below the limit, which makes six. A start of 2 to the
  // 40th is beyond the limit, so nothing is left.
  EXPECT_EQ(clamp_subsection_count(4294967290u, 1000), 6u);
  EXPECT_EQ(clamp_subsection_count(1ull << 40, 1000), 0u);
}

// The free line with generation 65535 belongs to object 0, but this table starts at 1. After the
// repair each line answers one number lower: the offset 17, given as object 2, is found under 1.
TEST(XrefRepair, WrapsAnOldestTableNumberedOneTooHigh) {
  auto table = std::make_unique<XrefTable>();
  table->add_subsection(
      1, lines({"0000000000 65535 f\r\n", "0000000017 00000 n\r\n", "0000000081 00000 n\r\n"}));
  XrefSections sections;
  sections.push_back(std::move(table));
  bool repaired = false;
  CaptureSink sink(Level::Warn);
  repair_off_by_one_xref(sections, repaired);
  EXPECT_TRUE(repaired);
  EXPECT_TRUE(sink.contains(Level::Warn, "repaired off-by-one error in xref table"));
  EXPECT_EQ(sections[0]->lookup(0), XrefEntry(XrefFree{}));
  EXPECT_EQ(sections[0]->lookup(1), XrefEntry(XrefOffset{17, 0}));
  EXPECT_EQ(sections[0]->max_object_number(), 4u);
  EXPECT_TRUE(sections[0]->is_table());
}

TEST(XrefRepair, LeavesSoundTablesAndStreamsAlone) {
  XrefSections sections;
  auto table = std::make_unique<XrefTable>();
  table->add_subsection(0, "0000000000 65535 f\r\n");
  sections.push_back(std::move(table));
  bool repaired = false;
  repair_off_by_one_xref(sections, repaired);
  EXPECT_FALSE(repaired);
  sections.clear();
  // The flag is not reset between the two calls: it must still be false after a table that starts
  // at 0 and after a section of another kind.
  sections.push_back(std::make_unique<EmptyXref>(false));
  repair_off_by_one_xref(sections, repaired);
  EXPECT_FALSE(repaired);
}

TEST(XrefStream, LooksUpRowsByWidths) {
  XrefStream stream({1, 2, 1});
  // With widths 1, 2 and 1 a row takes four bytes: 01 0011 00 is type 1, offset 17, generation 0,
  // and 02 0005 03 is type 2, stream 5, place 3. The explicit length keeps the zero bytes, at
  // which a plain C string would end.
  stream.add_subsection(10, std::string("\x01\x00\x11\x00\x02\x00\x05\x03", 8));
  EXPECT_EQ(stream.lookup(9), XrefEntry(XrefMissing{}));
  EXPECT_EQ(stream.lookup(10), XrefEntry(XrefOffset{17, 0}));
  EXPECT_EQ(stream.lookup(11), XrefEntry(XrefCompressed{5, 3}));
  EXPECT_EQ(stream.lookup(12), XrefEntry(XrefMissing{}));
  EXPECT_EQ(stream.max_object_number(), 11u);
  stream.add_subsection(20, std::string(4, '\0'));
  stream.add_subsection(15, std::string(4 * 10, '\0'));  // reaches further than the last
  EXPECT_EQ(stream.max_object_number(), 24u);
  // A type field of width 0 is not in the row at all, and the type is then taken as 1: 0011 is the
  // offset 17 and 00 the generation.
  XrefStream no_type({0, 2, 1});
  no_type.add_subsection(0, std::string("\x00\x11\x00", 3));
  EXPECT_EQ(no_type.lookup(0), XrefEntry(XrefOffset{17, 0}));
}

// Fields wider than their entry are never cut or capped: a generation
// beyond 65535 names no object and marks the rows as damaged; an object
// stream (or a place in it) beyond 32 bits names no object an Id keeps, so
// the object reads as null, never as a member of another stream.
TEST(XrefStream, ValuesBeyondTheirEntryAreNeverCut) {
  struct Case {
    std::string row;  // /W [1 5 3]
    XrefEntry entry;
    std::string warning;
  };
  const std::string beyond = "beyond 4294967295, the highest number this program reads; it reads "
                             "as null";
  // In the row with 01 00 00 00 07 the stream number is 4294967303; cut to 32 bits it would become
  // 7 and name a different stream. The value 65536 in the last field is fine as a place in a
  // stream but too large as a generation.
  const Case cases[] = {
      {std::string("\x01\x00\x00\x00\x00\x11\x00\xff\xff", 9), XrefOffset{17, 65535}, ""},
      {std::string("\x02\x00\xff\xff\xff\xff\x00\x00\x02", 9),
       XrefCompressed{4294967295u, 2}, ""},
      {std::string("\x02\x01\x00\x00\x00\x00\x00\x00\x02", 9), XrefFree{},
       "object 6 in /XRefStm is placed at 2 in object stream 4294967296, " + beyond},
      {std::string("\x02\x01\x00\x00\x00\x07\x00\x00\x02", 9), XrefFree{},
       "object 6 in /XRefStm is placed at 2 in object stream 4294967303, " + beyond},
      {std::string("\x02\x00\x00\x00\x00\x05\x01\x00\x00", 9), XrefCompressed{5, 65536}, ""},
      {std::string("\x01\x00\x00\x00\x00\x11\x01\x00\x00", 9), XrefMissing{},
       "generation 65536 of object 6 in /XRefStm is beyond 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    XrefStream stream({1, 5, 3});
    stream.add_subsection(6, c.row);
    CaptureSink sink(Level::Warn);
    EXPECT_EQ(stream.lookup(6), c.entry);
    EXPECT_EQ(sink.messages(Level::Warn),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    // Only the generation beyond its range marks the section as damaged; the rows that read as
    // free give a warning and leave it undamaged.
    EXPECT_EQ(stream.is_damaged(), std::holds_alternative<XrefMissing>(c.entry));
  }
}

TEST(XrefStream, UnknownTypesAndEmptyRowsAnswerMissing) {
  XrefStream stream({1, 1, 1});
  stream.add_subsection(0, std::string("\x03\x00\x00", 3));
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(stream.lookup(0), XrefEntry(XrefMissing{}));
  EXPECT_TRUE(sink.contains(Level::Warn, "unknown row type in /XRefStm: 3"));
  // With all widths 0 a row has no bytes, so the subsection can hold no rows and even object 0 is
  // missing.
  XrefStream zero({0, 0, 0});
  zero.add_subsection(0, "");
  EXPECT_EQ(zero.lookup(0), XrefEntry(XrefMissing{}));
  EXPECT_EQ(zero.max_object_number(), 0u);
}

}  // namespace
}  // namespace corvel::cos
