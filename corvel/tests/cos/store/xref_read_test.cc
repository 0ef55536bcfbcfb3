/*
 * Checks how cross-reference data are read from bytes, first through the single readers and then
 * through whole documents. The reader tests compare the exact warnings, since damaged input often
 * gives a usable partial result instead of an error. The document tests build a small file in
 * memory, noting the offset where the table or stream begins before writing it, because the
 * trailer has to point there. They then open the file and read its objects, which shows whether
 * the fallback to line-by-line reading or to a scan of the file found the right places.
 */
#include "cos/store/xref_read.h"

#include <gtest/gtest.h>

#include "cos/document/listed_objects.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;

Object parse(std::string_view text) { return parse_object_from_bytes(text); }

TEST(XrefTableReader, WarnsAndKeepsWhatItRead) {
  struct Case {
    std::string input;
    // The complete list of warnings in their order; an empty list means that the reading must be
    // silent.
    std::vector<std::string> warns;
    bool ok;
  };
  // A table that breaks off after at least one subsection was begun is kept with a warning. One
  // whose first subsection header cannot be read has nothing to keep and is an error.
  const Case cases[] = {
      {"xref\n0 1\n0000000000 65535 f\r\n", {"t:28 1\\n: Stream ended in xref table"}, true},
      {"xref\n0 2\n0000000000 65535 f\r\n0000",
       {"t:32 2\\n: Error while reading xref table: failed to fill whole buffer",
        "t:32 2\\n: Stream ended in xref table"},
       true},
      {"xref\n/0 1\n", {"t:5 xref\\n: Expected object number in xref table"}, false},
      {"xref\n0 x\n", {"t:7 0 : Expected object count in xref table"}, false},
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MemorySource source(c.input);
    ParseState state(source, "t");
    CaptureSink sink(Level::Warn);
    auto table = parse_xref_table(state);
    EXPECT_EQ(table.has_value(), c.ok);
    EXPECT_EQ(sink.messages(Level::Warn), c.warns);
    if (!c.ok) {
      // A table without a subsection is refused where its reading stopped.
      EXPECT_EQ(table.error().kind(), ErrorKind::InvalidInput);
      // The error names the same place as the last warning. For "/0 1" everything before the first
      // ": " is kept, which is "t:5" with the bytes read before it, and the new message follows.
      EXPECT_EQ(table.error().render(), c.warns.back().substr(0, c.warns.back().find(": ")) +
                                            ": no subsection in the xref table");
    }
    if (c.ok) {
      EXPECT_EQ(table->lookup(0), XrefEntry(XrefFree{}));
    }
  }
}

// The lines here are 19 bytes or of irregular length, with a comment and empty lines between them,
// so entries cannot be found by multiplying by 20. The reader has to stop in front of "trailer" so
// that the caller can go on from there.
TEST(XrefTableReader, ReadsShortLinesOneByOne) {
  MemorySource source(
      "xref\n0 3\n0000000000 65535 f\n0000000009 00000 n % note\n\n\n0000000063 00001 n\ntrailer");
  ParseState state(source, "t");
  auto table = parse_xref_table_by_lines(state);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->lookup(1), XrefEntry(XrefOffset{9, 0}));
  EXPECT_EQ(table->lookup(2), XrefEntry(XrefOffset{63, 1}));
  EXPECT_TRUE(state.lookahead_is('t'));
}

TEST(XrefStreamReader, Index) {
  struct Case {
    std::string dict;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    std::string warn;
  };
  // Numbers are taken in twos. A last number without a partner is dropped, and a pair with a part
  // that is not a number is dropped whole, so [0 (x) 5 2] leaves {5, 2}. Without a usable /Index
  // the one pair runs from 0 to /Size.
  const Case cases[] = {
      {"<< /Index [0 3 7] >>", {{0, 3}}, "/Index contained an odd number of integers"},
      {"<< /Index [0 (x) 5 2] >>", {{5, 2}}, "Unexpected (x) in /XRefStm's /Index."},
      {"<< /Index null /Size 6 >>", {{0, 6}}, ""},
      {"<< /Index [10 2] /Size 6 >>", {{10, 2}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    CaptureSink sink(Level::Warn);
    // The parsed object is a temporary, and the dictionary is reached through a pointer into it.
    // It lives until the end of this statement, so the pointer must not be stored for later use.
    auto pairs = read_xref_stream_index(*parse(c.dict).as_dictionary());
    ASSERT_TRUE(pairs.has_value());
    EXPECT_EQ(*pairs, c.pairs);
    if (c.warn.empty()) {
      EXPECT_TRUE(sink.messages(Level::Warn).empty());
    } else {
      EXPECT_EQ(sink.messages(Level::Warn), std::vector<std::string>{c.warn});
    }
  }
  CaptureSink sink(Level::Warn);
  // A value that is not an array is refused, and the same text appears both as a warning and as
  // the error.
  auto strange = read_xref_stream_index(*parse("<< /Index 5 >>").as_dictionary());
  ASSERT_FALSE(strange.has_value());
  EXPECT_EQ(strange.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(strange.error().render(), "Strange value for /Index: 5");
  EXPECT_EQ(sink.messages(Level::Warn), std::vector<std::string>{"Strange value for /Index: 5"});
}

TEST(XrefStreamReader, RowsAndLeftovers) {
  // Two rows of four bytes fill the range 10 to 11 exactly. The three bytes after them belong to
  // no row and must be reported but not refused.
  const std::string data =
      std::string("\x01\x00\x11\x00", 4) + std::string("\x02\x00\x05\x03", 4) + "xyz";
  MemorySource source(data);
  CaptureSink sink(Level::Warn);
  Result<XrefStream> stream = read_xref_stream_rows(source, {1, 2, 1}, {{10, 2}});
  ASSERT_TRUE(stream.has_value()) << stream.error().render();
  EXPECT_EQ(stream->lookup(10), XrefEntry(XrefOffset{17, 0}));
  EXPECT_EQ(stream->lookup(11), XrefEntry(XrefCompressed{5, 3}));
  EXPECT_EQ(sink.messages(Level::Warn),
            std::vector<std::string>{"3 bytes left unread in /XRefStm"});
  MemorySource empty("");
  // The index claims a million objects, but rows of width 0 hold no data. The claim must not
  // create entries, so the highest number stays 0.
  Result<XrefStream> none = read_xref_stream_rows(empty, {0, 0, 0}, {{0, 1000000}});
  ASSERT_TRUE(none.has_value()) << none.error().render();
  EXPECT_EQ(none->max_object_number(), 0u);
}

// The string is passed over and the next number takes its place, which leaves 1, 2, 1. Numbers
// after the third width are ignored.
TEST(XrefStreamReader, WidthsSkipNonNumbers) {
  auto w = read_xref_stream_widths(*parse("<< /W [1 (x) 2 1 9] >>").as_dictionary());
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, (std::array<std::uint64_t, 3>{1, 2, 1}));
}

TEST(DocumentOpen, TableWithShortLinesIsReadLineByLine) {
  testing::PdfBuilder b;
  b.object(1, "(one)");
  // Taken before the table is written, since this is the offset that the trailer must give.
  const auto xref = b.size();
  // The first 18 characters are the offset, the generation and the letter. With a single newline
  // after them the line is 19 bytes long, one too short for the fixed-size reading.
  b.raw("xref\n0 2\n0000000000 65535 f\n" + std::string(b.line(1)).substr(0, 18) + "\n");
  b.trailer("<< /Size 2 >>", xref);
  CaptureSink sink(Level::Warn);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  EXPECT_TRUE(
      sink.contains(Level::Warn, "test.pdf: the cross-reference table at " + std::to_string(xref) +
                                     " does not have 20-byte lines; it was read line by line"));
}

// A line one byte long and the next one byte short add up to whole 20-byte
// lines, so the fixed-size reading reaches the trailer with entries cut in
// the middle: that reading must not stand.
TEST(DocumentOpen, LinesThatAddUpToTwentyBytesAreReadLineByLine) {
  testing::PdfBuilder b;
  b.object(1, "(one)");
  b.object(2, "(two)");
  const auto xref = b.size();
  const std::string two = b.line(2);
  // The blank in front makes the line of object 1 21 bytes long, and the cut line of object 2 has
  // 19. Together they are 40, so a check of the total length alone would accept the table.
  b.raw("xref\n0 3\n0000000000 65535 f\r\n " + b.line(1) + two.substr(0, 18) + "\n");
  b.trailer("<< /Size 3 >>", xref);
  CaptureSink sink(Level::Warn);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "two");
  EXPECT_TRUE(
      sink.contains(Level::Warn, "test.pdf: the cross-reference table at " + std::to_string(xref) +
                                     " does not have 20-byte lines; it was read line by line"));
}

// One unreadable line among lines of the right length (a digit changed to
// "[", or to a letter) is damage: the file is scanned for its objects, and
// the object of that line is found where it is.
TEST(DocumentOpen, UnreadableLineIsMendedByScanningTheFile) {
  // Both lines keep their length of 20 bytes, so the lines around them stay in place and only the
  // offset of object 2 is lost.
  for (const std::string bad : {"00000000xy 00000 n\r\n", "000000[027 00000 n\r\n"}) {
    SCOPED_TRACE(bad);
    testing::PdfBuilder b;
    b.object(1, "(one)");
    b.object(2, "(two)");
    b.object(3, "(three)");
    const auto xref = b.size();
    b.raw("xref\n0 4\n0000000000 65535 f\r\n" + b.line(1) + bad + b.line(3));
    b.trailer("<< /Size 4 >>", xref);
    CaptureSink sink(Level::Warn);
    auto doc = b.open();
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    // Checked apart from the warning, so that the document itself is known to use the rebuilt
    // entries. Objects 1 and 3 had sound lines and must still be found after the rebuilding.
    EXPECT_TRUE(doc->xref_rebuilt());
    EXPECT_TRUE(sink.contains(Level::Warn, "test.pdf: the cross-reference data are damaged; "
                                           "rebuilding them from the objects found in the file"));
    EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
    EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "two");
    EXPECT_EQ(*doc->get_object(Id{3, 0})->as_string_bytes(), "three");
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Gathers the listed objects before anything is changed. The callback returns true each time to go
// on to the next one.
std::vector<Id> listed_ids(const Document& doc) {
  std::vector<Id> ids;
  for_each_listed_object(doc, [&](Id id) {
    ids.push_back(id);
    return true;
  });
  return ids;
}

// A cross-reference stream with no /Length, no "endstream", no /Size and no
// /Index: its rows end at the "startxref" after it. Bytes saved after it
// (here a stream whose data look like rows placing objects at offset 1)
// never become rows of the old section, so the saved file lists and reads
// the same objects.
TEST(DocumentOpen, StreamSectionRowsEndBeforeLaterUpdates) {
  testing::PdfBuilder b{"%PDF-1.5\n"};
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string look_alike;
  // The rows have the same widths as those of the real section, 1 + 4 + 2 bytes, so they would fit
  // its row grid if they were read as its continuation.
  for (int i = 0; i < 50; ++i) look_alike += testing::PdfBuilder::row(1, 1, 0);
  b.stream(3, "", look_alike);
  const auto at = b.size();
  // Five rows in all: object 0 as free, objects 1 to 3 at their offsets, and object 4, the
  // cross-reference stream itself, at the offset noted above.
  std::string rows = testing::PdfBuilder::row(0, 0, 65535);
  for (std::uint32_t n = 1; n <= 3; ++n) rows += b.offset_row(n);
  rows += testing::PdfBuilder::row(1, at, 0);
  // Written raw because the entries that would tell where the data end have to be absent.
  b.raw("4 0 obj\n<< /Type /XRef /W [1 4 2] /Root 1 0 R >>\nstream\n" + rows + "\n");
  b.finish(at);
  CaptureSink quiet;
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const std::vector<Id> before = listed_ids(*doc);
  // Object 0 is free and not listed, while the cross-reference stream is listed as object 4.
  EXPECT_EQ(before, (std::vector<Id>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  for (Id id : {Id{1, 0}, Id{2, 0}, Id{3, 0}}) {
    auto object = doc->get_object(id);
    ASSERT_TRUE(object.has_value()) << object.error().render();
    // A change, so that every object is written again.
    Dictionary* dict = object->as_stream() != nullptr ? &object->as_stream()->dictionary
                                                      : object->as_dictionary();
    // The dictionary pointer leads into the object that is moved away in the next statement, so
    // the change has to come first and the pointer is of no use afterwards.
    dict->insert(Name("Changed"), Object::boolean(true));
    doc->set_object(id, std::move(*object));
  }
  // Serializing takes the document over by move. Nothing may be read from it after this, and the
  // saved bytes are opened as a new document.
  auto saved = Document::serialize(std::move(*doc));
  ASSERT_TRUE(saved.has_value()) << saved.error().render();
  auto again = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(*saved), "saved.pdf");
  ASSERT_TRUE(again.has_value()) << again.error().render();
  // The last section in the list is the one from the first file. It must still have one range with
  // its five rows, although the saved file now has more bytes after it.
  EXPECT_EQ(again->xref_sections().back()->ranges().size(), 1u);
  EXPECT_EQ(again->xref_sections().back()->ranges()[0].count, 5u);
  // Goes through the list of the reopened file, not the earlier one, so an entry made up from
  // bytes saved later would be found here, as an object that cannot be read or reads as null.
  for (Id id : listed_ids(*again)) {
    SCOPED_TRACE(id.to_string());
    auto object = again->get_object(id);
    ASSERT_TRUE(object.has_value()) << object.error().render();
    EXPECT_FALSE(object->is_null());
  }
}

}  // namespace
}  // namespace corvel::cos
