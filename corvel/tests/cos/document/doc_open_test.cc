/*
 * Builds small PDF files in memory and checks how opening them finds the cross-reference data,
 * which section wins for an object, and which damage is tolerated, repaired or refused. PdfBuilder
 * appends bytes in call order, so a test writes its objects first, then a table or stream that
 * uses their offsets, then the trailer or startxref that names that section. The tests then open
 * the bytes as a Document and look at its sections, objects and numbering. Where warnings matter,
 * a CaptureSink is created before the opening so that it receives them.
 */
#include <gtest/gtest.h>

#include "cos/document/document.h"
#include "cos/store/xref_stream.h"
#include "logging/log.h"
#include "support/hybrid_update_file.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

Object number_object(double n) { return Object::number(n); }

// Objects 1 to 3 plus the free entry 0 give /Size 4. The table can be written only after the
// objects, since it lists their offsets, and its own offset goes to the trailer as the startxref
// value.
PdfBuilder simple_file(std::string_view header = "%PDF-1.4\n") {
  PdfBuilder b(header);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.object(3, "(three)");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 4 /Root 1 0 R >>", xref);
  return b;
}

TEST(DocumentOpen, ReadsAClassicTable) {
  auto doc = simple_file().open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->version(), (PdfVersion{1, 4}));
  EXPECT_EQ(doc->header_offset(), 0u);
  EXPECT_EQ(doc->next_object_number(), 4u);
  auto three = doc->get_object(Id{3, 0});
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(*three->as_string_bytes(), "three");
  // A number that no section lists reads as a null object, not as an error, and that null is
  // cached as well.
  EXPECT_TRUE(doc->get_object(Id{9, 0})->is_null());
  EXPECT_TRUE(doc->cache().contains(9));              // a second read comes from the cache
  EXPECT_TRUE(doc->get_object(Id{3, 1})->is_null());  // another generation: no section answers
  EXPECT_FALSE(doc->is_modified());
}

TEST(DocumentOpen, OffsetsCountFromTheHeader) {
  PdfBuilder b("%PDF-1.7\n");
  b.object(1, "42");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 2 >>", xref);
  // The three bytes go in front only after the table is built, so each offset in the file is 3
  // less than the real position. Reading object 1 works only if the header offset is added back.
  auto doc =
      Document::from_reader(std::make_unique<MemoryReadWriteSeek>("abc" + b.data()), "x.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->header_offset(), 3u);
  EXPECT_EQ(doc->version(), (PdfVersion{1, 7}));
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_number(), 42);
}

// With an empty header there is no version to parse, so 1.4 here is the fallback. The offsets in
// the table still hold because they count from the start of the data.
TEST(DocumentOpen, FileWithoutHeaderIsVersion14) {
  auto doc = simple_file("").open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->version(), (PdfVersion{1, 4}));
}

// The outer part of a refusal's text. The cause follows it after a colon, so the tests below
// compare the whole chain by joining the two.
constexpr std::string_view kNoCatalog =
    "the cross-reference data cannot be read, and scanning the file finds no catalog with pages";

// A file whose startxref cannot be read is scanned for its objects; one
// without a catalog stays refused, with the damage as the root cause.
TEST(DocumentOpen, StartxrefErrors) {
  struct Case {
    std::string tail;
    std::string error;
  };
  // The reported offset lies behind the rejected token, not at its start: the two characters of -5
  // give 38, the three of 1.5 give 39.
  const std::string minus = "test.pdf:38 -5\\n: expect integer to follow startxref";
  const std::string fraction = "test.pdf:39 1.5\\n: expect integer to follow startxref";
  for (const Case& c : {Case{"startxref\n-5\n%%EOF\n", minus},
                        Case{"startxref\n1.5\n%%EOF\n", fraction},
                        Case{"nothing here\n", "Failed to find startxref."}}) {
    SCOPED_TRACE(c.tail);
    PdfBuilder b;
    b.object(1, "1");
    b.raw(c.tail);
    CaptureSink sink(Level::Warn);
    auto doc = b.open();
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind(), ErrorKind::InvalidData);
    // The damage is logged as a warning only. The refusal itself goes to the caller as the
    // returned error and is not logged as one.
    EXPECT_TRUE(sink.messages(Level::Error).empty());
    ASSERT_FALSE(sink.messages(Level::Warn).empty());
    EXPECT_EQ(sink.messages(Level::Warn)[0],
              "test.pdf: the cross-reference data cannot be read: " + c.error);
    EXPECT_EQ(doc.error().render(), std::string(kNoCatalog) + ": " + c.error);
  }
}

TEST(DocumentOpen, TheLastStartxrefCounts) {
  PdfBuilder b;
  b.object(1, "(old)");
  const auto old_xref = b.xref_table();
  b.trailer("<< /Size 2 /Old true >>", old_xref);
  // Object 1 is written twice, and each table records the copy that was current when the table was
  // written. Reading "new" therefore shows that the search began at the second startxref and that
  // /Prev did not override it.
  b.object(1, "(new)");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 2 /Prev " + std::to_string(old_xref) + " >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->startxref(), xref);
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "new");
  EXPECT_EQ(doc->trailer().get("Old"), nullptr);  // only the newest trailer
  EXPECT_EQ(doc->xref_sections().size(), 2u);
}

// A section that its own /Prev or /XRefStm names is read once, and the
// file opens without a word.
TEST(DocumentOpen, ASectionThatNamesItselfIsReadOnce) {
  for (const char* key : {"/Prev", "/XRefStm"}) {
    SCOPED_TRACE(key);
    PdfBuilder b;
    b.object(1, "(one)");
    const auto xref = b.xref_table();
    // The trailer names the offset of its own table. Under /XRefStm that offset holds a table and
    // not a stream, so the lack of warnings shows that the repeated offset is dropped before its
    // kind is checked.
    b.trailer("<< /Size 2 " + std::string(key) + " " + std::to_string(xref) + " >>", xref);
    CaptureSink sink(Level::Warn);
    auto doc = b.open();
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    EXPECT_EQ(doc->xref_sections().size(), 1u);
    EXPECT_EQ(doc->get_object(Id{1, 0})->fmt_display(), "(one)");
    EXPECT_TRUE(sink.messages(Level::Warn).empty())
        << ::testing::PrintToString(sink.messages(Level::Warn));
  }
}

TEST(DocumentOpen, HybridFileOrdersTableThenStreamThenPrevious) {
  PdfBuilder b;
  b.object(1, "(from the old table)");
  const auto old_xref = b.xref_table();
  b.trailer("<< /Size 2 >>", old_xref);
  b.object(2, "(in the stream only)");
  // Each row has 1 + 4 + 2 = 7 bytes, matching /W. The row for object 1 is taken before the object
  // is written again, so it still points at the old copy; if the stream outranked the new table,
  // the old text would be read.
  const std::string rows = PdfBuilder::row(0, 0, 0) + b.offset_row(1) + b.offset_row(2);
  const auto stm = b.stream(3, "/Type /XRef /W [1 4 2] /Size 3", rows);
  b.object(1, "(from the new table)");
  const auto xref = b.size();
  // Written by hand to list just objects 0 and 1. Object 2 is left out so that it can be found
  // only through the stream.
  b.raw("xref\n0 2\n0000000000 65535 f\r\n" + b.line(1));
  b.trailer(
      "<< /Size 4 /Prev " + std::to_string(old_xref) + " /XRefStm " + std::to_string(stm) + " >>",
      xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  ASSERT_EQ(doc->xref_sections().size(), 3u);
  EXPECT_TRUE(doc->xref_sections()[0]->is_table());
  EXPECT_FALSE(doc->xref_sections()[1]->is_table());
  EXPECT_TRUE(doc->xref_sections()[2]->is_table());
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "from the new table");
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "in the stream only");
}

// The stream of a hybrid update names with its own /Prev the first table,
// which the update's table names too: no loop, and the stream's entries
// come before the older table's.
TEST(DocumentOpen, HybridUpdateStreamComesBeforeTheOlderTable) {
  CaptureSink sink(Level::Warn);
  auto doc = Document::from_reader(
      std::make_unique<MemoryReadWriteSeek>(testing::hybrid_update_file()), "test.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  // The streamed message is evaluated only when the expectation fails, which means there is a
  // first warning to index.
  EXPECT_TRUE(sink.messages(Level::Warn).empty()) << sink.messages(Level::Warn)[0];
  EXPECT_FALSE(doc->xref_rebuilt());
  ASSERT_EQ(doc->xref_sections().size(), 3u);
  EXPECT_FALSE(doc->xref_sections()[1]->is_table());
  EXPECT_EQ(doc->get_object(Id{2, 0})->as_dictionary()->get("MediaBox")->fmt_display(),
            "[0\n0\n200\n350]");
  Result<Object> content = doc->get_object(Id{4, 0});
  ASSERT_TRUE(content.has_value() && content->as_stream() != nullptr);
  // The stream's bytes must be loaded before the check below can read them through as_memory().
  ASSERT_TRUE(doc->load_stream_into_memory(*content->as_stream()).has_value());
  EXPECT_EQ(content->as_stream()->source.as_memory()->bytes, "BT /F1 24 Tf 20 20 Td (New) Tj ET");
}

TEST(DocumentOpen, CrossReferenceStreamWithoutIndexOrSize) {
  PdfBuilder b("%PDF-1.5\n");
  b.object(1, "(one)");
  const std::string rows = PdfBuilder::row(0, 0, 0) + b.offset_row(1);
  const auto stm = b.stream(2, "/Type /XRef /W [1 4 2]", rows);
  b.finish(stm);
  CaptureSink sink(Level::Warn);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  // Two rows of 7 bytes are present but nothing declares how many to expect, so the missing count
  // is reported first and the short data second. Both texts are compared by prefix: rfind with
  // position 0 matches only at the start.
  const auto warns = sink.messages(Level::Warn);
  ASSERT_GE(warns.size(), 2u);
  EXPECT_EQ(warns[0].rfind("Expected valid /Size or /Index in /XRefStm ", 0), 0u);
  EXPECT_EQ(warns[1].rfind("/XRefStm stream was shorter than expected: ", 0), 0u);
}

TEST(DocumentOpen, XrefStreamWidthErrors) {
  struct Case {
    std::string w;
    std::string warn;
    bool opens;
  };
  // The file has no catalog, so scanning it for objects could not rescue it. The two cases that
  // open must therefore have got through with the stream itself, despite a string among the widths
  // or widths that are all zero.
  for (const Case& c :
       {Case{"[1 9 1]",
             "impossible value 9 found in /W parameter of /XRefStm "
             "<</Type/XRef\n/Length 14\n/Size 2\n/W[1 9 1]>>",
             false},
        Case{"[1 2]",
             "expected /XRefStm to have /W [1 2 3].  <</Type/XRef\n/Length 14\n/Size 2\n/W[1 2]>>",
             false},
        Case{"[1 (x) 4 2]", "", true}, Case{"[0 0 0]", "", true}}) {
    SCOPED_TRACE(c.w);
    PdfBuilder b("%PDF-1.5\n");
    b.object(1, "(one)");
    const auto stm =
        b.stream(2, "/Type /XRef /Size 2 /W " + c.w, PdfBuilder::row(0, 0, 0) + b.offset_row(1));
    b.finish(stm);
    CaptureSink sink(Level::Warn);
    auto doc = b.open();
    EXPECT_EQ(doc.has_value(), c.opens);
    if (!c.warn.empty()) {
      ASSERT_FALSE(sink.messages(Level::Warn).empty());
      EXPECT_EQ(sink.messages(Level::Warn)[0], c.warn);
      EXPECT_EQ(doc.error().kind(), ErrorKind::InvalidInput);
      // The error carries outer context around its cause, so the innermost message is the one that
      // equals the warning.
      EXPECT_EQ(doc.error().root_message(), c.warn);
    }
  }
}

TEST(DocumentOpen, RepairsATableNumberedOneTooHigh) {
  PdfBuilder b;
  b.object(1, "(one)");
  b.object(2, "(two)");
  const auto xref = b.size();
  // Read as written, the free entry with generation 65535, which belongs to object 0, would be
  // object 1, and the offsets of objects 1 and 2 would belong to 2 and 3. Moving the numbers down
  // by one makes them match the objects in the file.
  b.raw("xref\n1 3\n0000000000 65535 f\r\n" + b.line(1) + b.line(2));
  b.trailer("<< /Size 3 >>", xref);
  CaptureSink sink(Level::Warn);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_TRUE(doc->xref_repaired());
  EXPECT_TRUE(sink.contains(Level::Warn, "repaired off-by-one error in xref table"));
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "two");
  EXPECT_EQ(doc->next_object_number(), 5u);
}

// Each refusal says what was found where: its text is the warning's.
TEST(DocumentOpen, SectionOffsetOnNeitherTableNorStream) {
  struct Case {
    std::uint64_t startxref;
    std::string warn;
  };
  // Offset 3 falls inside the header, at the F of %PDF. Offset 9 holds a real object, so it is
  // parsed as a possible stream and refused only once its value proves to be a string. Offset 200
  // lies past the end, so the message has no text to quote.
  for (const Case& c : {Case{3, "test.pdf:3 F: expected a cross reference table"},
                        Case{9, "test.pdf:29 endobj\\n: expected an XRefStm stream"},
                        Case{200, "test.pdf:200 : expected a cross reference table"}}) {
    SCOPED_TRACE(c.startxref);
    PdfBuilder b;
    b.object(1, "(one)");
    b.finish(c.startxref);
    CaptureSink sink(Level::Warn);
    auto doc = b.open();
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind(), ErrorKind::InvalidInput);
    ASSERT_FALSE(sink.messages(Level::Warn).empty());
    EXPECT_EQ(sink.messages(Level::Warn)[0], c.warn);
    EXPECT_EQ(doc.error().render(), std::string(kNoCatalog) +
                                        ": Reading the cross-reference section at offset " +
                                        std::to_string(c.startxref) + ": " + c.warn);
  }
}

TEST(DocumentOpen, NewNumbersComeAfterEverySubsection) {
  PdfBuilder b;
  b.object(1, "(one)");
  const auto xref = b.size();
  // The later subsection ends before the earlier one.
  std::string lines = "xref\n0 10\n";
  for (int i = 0; i < 10; ++i) lines += i == 1 ? b.line(1) : "0000000000 65535 f\r\n";
  // This subsection ends at 2 + 1 = 3 and the first at 0 + 10 = 10. The next number must come from
  // the highest end, not the last one read, or new objects would take numbers already listed.
  lines += "2 1\n0000000000 65535 f\r\n";
  b.raw(lines);
  b.trailer("<< /Size 10 >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->next_object_number(), 10u);
  EXPECT_EQ(doc->add_object(number_object(1)), (Id{10, 0}));
}

TEST(DocumentOpen, NumbersAtTheTopOfTheRangeAreNeverReused) {
  PdfBuilder b;
  b.object(1, "(one)");
  const auto xref = b.size();
  // The second subsection covers 4294967294 and 4294967295, the last 32-bit number. Counting on
  // from there would overflow, so numbering continues after the first subsection, with 2 and then
  // 3.
  b.raw("xref\n0 2\n0000000000 65535 f\r\n" + b.line(1) + "4294967294 2\n" + b.line(1) + b.line(1));
  b.trailer("<< /Size 2 >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const Id a = doc->add_object(number_object(1));
  const Id c = doc->add_object(number_object(2));
  EXPECT_EQ(a.index, 2u);
  EXPECT_EQ(c.index, 3u);
}

// Counts written in the file never size anything: only the lines and rows
// that are there take memory, and numbers stay within 32 bits.
TEST(DocumentOpen, HugeDeclaredCountsCostOnlyWhatIsThere) {
  PdfBuilder table;
  table.object(1, "(one)");
  const auto xref = table.size();
  // The declared count is the largest 64-bit value and /Size is one more than 32 bits can hold,
  // yet just two lines follow. The next number comes from those lines, so it is 2.
  table.raw("xref\n0 18446744073709551615\n0000000000 65535 f\r\n" + table.line(1));
  table.trailer("<< /Size 4294967296 >>", xref);
  auto doc = table.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  EXPECT_EQ(doc->next_object_number(), 2u);

  PdfBuilder stream("%PDF-1.5\n");
  stream.object(1, "(one)");
  // The data hold two rows, which fill numbers 0 and 1 of the first /Index pair and leave nothing
  // for the second. That second pair would also run past 32 bits, since 4294967290 + 99 exceeds
  // 4294967295.
  const auto stm = stream.stream(2, "/Type /XRef /W [1 4 2] /Index [0 4294967295 4294967290 99]",
                                 PdfBuilder::row(0, 0, 0) + stream.offset_row(1));
  stream.finish(stm);
  CaptureSink sink(Level::Warn);
  doc = stream.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_string_bytes(), "one");
  EXPECT_EQ(doc->next_object_number(), 2u);
}

}  // namespace
}  // namespace corvel::cos
