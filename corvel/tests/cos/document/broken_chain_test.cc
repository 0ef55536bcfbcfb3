// A chain of cross-reference sections that breaks (a /Prev that loops, an
// offset that leads to no section) hides what the sections behind the
// break list, so the file is scanned: the sections read before the break
// still say what they list, and otherwise the definition later in the file
// wins, an object stream's members counting where their stream stands.
// Each file's first section has page 3 at 612 x 792; an update makes it
// 300 x 400, which is what the three common readers show for these files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "logging/log.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

std::string page_of(const char* size) {
  return std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + size + "] >>";
}

// The first section: catalog 1, page tree 2, page 3 of 612 x 792.
PdfBuilder first_section(std::uint64_t& table) {
  PdfBuilder b("%PDF-1.5\n");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, page_of("612 792"));
  table = b.xref_table();
  b.trailer("<< /Size 4 /Root 1 0 R >>", table);
  return b;
}

// Page 3 of 300 x 400 as the only member of object stream `number`.
void new_page_in_object_stream(PdfBuilder& b, std::uint32_t number) {
  const std::string head = "3 0 ";
  b.stream(number, "/Type /ObjStm /N 1 /First " + std::to_string(head.size()),
           head + page_of("300 400"));
}

// A hybrid update: the new page (plain, or in object stream 4) is listed
// by the cross-reference stream 5 that the update's table names with
// /XRefStm; the stream's /Prev is `stream_prev` ("loop": itself).
std::string hybrid_update(const std::string& stream_prev, bool wrong_xrefstm, bool plain) {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  if (plain) {
    b.object(3, page_of("300 400"));
  } else {
    new_page_in_object_stream(b, 4);
  }
  const std::uint64_t stm = b.size();
  const std::string prev = stream_prev == "loop" ? std::to_string(stm) : stream_prev;
  b.stream(5, "/Type /XRef /W [1 4 2] /Index [3 1 5 1] /Size 6 /Prev " + prev,
           (plain ? b.offset_row(3) : PdfBuilder::row(2, 4, 0)) + PdfBuilder::row(1, stm, 0));
  const std::uint64_t table = b.size();
  b.raw(plain ? "xref\n5 1\n" + b.line(5) : "xref\n4 2\n" + b.line(4) + b.line(5));
  b.trailer("<< /Size 6 /Root 1 0 R /Prev " + std::to_string(first) + " /XRefStm " +
                std::to_string(wrong_xrefstm ? stm + 3 : stm) + " >>",
            table);
  return b.data();
}

// An update of cross-reference stream 5 alone, listing the new page in
// object stream 4; its /Prev loops to itself.
std::string stream_update_that_loops() {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  new_page_in_object_stream(b, 4);
  const std::uint64_t stm = b.size();
  b.stream(5, "/Type /XRef /W [1 4 2] /Index [3 3] /Size 6 /Root 1 0 R /Prev " + std::to_string(stm),
           PdfBuilder::row(2, 4, 0) + b.offset_row(4) + PdfBuilder::row(1, stm, 0));
  b.finish(stm);
  return b.data();
}

// Two updates: the first makes the page new (plain, or in object stream 4,
// listed by a stream), the second adds object 6 and names the first by a
// /Prev a few bytes off, which lands on no section.
std::string newest_update_breaks(bool plain) {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  std::uint64_t older = 0;
  if (plain) {
    b.object(3, page_of("300 400"));
    older = b.size();
    b.raw("xref\n3 1\n" + b.line(3));
    b.trailer("<< /Size 4 /Root 1 0 R /Prev " + std::to_string(first) + " >>", older);
  } else {
    new_page_in_object_stream(b, 4);
    older = b.size();
    b.stream(5, "/Type /XRef /W [1 4 2] /Index [3 3] /Size 6 /Root 1 0 R /Prev " +
                    std::to_string(first),
             PdfBuilder::row(2, 4, 0) + b.offset_row(4) + PdfBuilder::row(1, older, 0));
    b.finish(older);
  }
  b.object(6, "(six)");
  const std::uint64_t table = b.size();
  b.raw("xref\n6 1\n" + b.line(6));
  b.trailer("<< /Size 7 /Root 1 0 R /Prev " + std::to_string(older + 7) + " >>", table);
  return b.data();
}

// An update whose table names page 3 where the first section has it,
// though the file defines the page again before that table; its /Prev
// loops. What the section read before the break says wins. (The common
// readers drop every section of a file whose chain breaks, and read the
// later page.)
std::string newest_section_names_the_older_page() {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  const std::string older_line = b.line(3);
  b.object(3, page_of("300 400"));
  const std::uint64_t table = b.size();
  b.raw("xref\n3 1\n" + older_line);
  b.trailer("<< /Size 4 /Root 1 0 R /Prev " + std::to_string(table) + " >>", table);
  return b.data();
}

double page_width(const Document& doc) {
  Result<Object> page = doc.get_object(Id{3, 0});
  if (!page || page->as_dictionary() == nullptr) return -1;
  const Object* box = page->as_dictionary()->get("MediaBox");
  const Array* items = box != nullptr ? box->as_array() : nullptr;
  if (items == nullptr || items->size() != 4) return -1;
  return (*items)[2].as_number().value_or(-1);
}

TEST(BrokenChain, TheNewestDefinitionWins) {
  struct Case {
    const char* form;
    std::string file;
    std::string warning;  // part of the warning that says where the chain broke
    double width;
  };
  const std::string loop = "is reached twice; the chain ends there";
  const std::string unreadable = "an older cross-reference section cannot be read";
  const std::vector<Case> cases = {
      {"hybrid, the stream's /Prev loops, new page in an object stream",
       hybrid_update("loop", false, false), loop, 300},
      {"hybrid, the stream's /Prev loops, new page plain", hybrid_update("loop", false, true),
       loop, 300},
      {"hybrid, the stream's /Prev at garbage, new page in an object stream",
       hybrid_update("5", false, false), unreadable, 300},
      {"hybrid, /XRefStm off, new page in an object stream", hybrid_update("loop", true, false),
       unreadable, 300},
      {"hybrid, /XRefStm off, new page plain", hybrid_update("loop", true, true), unreadable,
       300},
      {"stream whose /Prev loops", stream_update_that_loops(), loop, 300},
      {"newest /Prev at garbage, new page plain behind it", newest_update_breaks(true),
       unreadable, 300},
      {"newest /Prev at garbage, new page in an object stream behind it",
       newest_update_breaks(false), unreadable, 300},
      {"the section read before the break names the older page",
       newest_section_names_the_older_page(), loop, 612},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    CaptureSink sink(Level::Warn);
    Result<Document> doc =
        Document::from_reader(std::make_unique<MemoryReadWriteSeek>(c.file), "test.pdf");
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    EXPECT_TRUE(doc->xref_rebuilt());
    EXPECT_EQ(page_width(*doc), c.width);
    const std::vector<std::string> warnings = sink.messages(Level::Warn);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.starts_with("test.pdf: ") && w.find(c.warning) != std::string::npos;
    })) << ::testing::PrintToString(warnings);
  }
}

// A section read before the break whose entry turns out to hold another
// object is trusted no more: the objects found in the file answer first,
// with a warning, and the object reads as what its number is in the file.
TEST(BrokenChain, AWrongEntryBeforeTheBreakPutsTheScanFirst) {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  b.object(4, "(four)");
  const std::uint64_t table = b.size();
  b.raw("xref\n4 1\n" + b.line(1));  // object 4 listed where object 1 is
  b.trailer("<< /Size 5 /Root 1 0 R /Prev " + std::to_string(table + 2) + " >>", table);
  CaptureSink sink(Level::Warn);
  Result<Document> doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  ASSERT_TRUE(doc->xref_rebuilt());
  Result<Object> four = doc->get_object(Id{4, 0});
  ASSERT_TRUE(four.has_value()) << four.error().render();
  EXPECT_EQ(four->fmt_display(), "(four)");
  EXPECT_TRUE(sink.contains(Level::Warn,
                            "test.pdf: a cross-reference entry read before the damage holds "
                            "another object; the objects found in the file are read first"));
  EXPECT_EQ(page_width(*doc), 612);
}

}  // namespace
}  // namespace corvel::cos
