// The chain of cross-reference sections. Its links are each trailer's
// /Prev and a table's /XRefStm, nothing else. Each section is read once,
// however many links name it, and the chain goes on; what the sections
// read say is what the file holds, as the three common readers read it.
// Only a link that leads to no section breaks the chain: what the
// sections behind the break list is hidden, so the file is scanned, the
// sections read before the break still say what they list, and otherwise
// the definition later in the file wins, an object stream's members
// counting where their stream stands. A /Prev that turns back to a section
// already read may hide older sections too: the file is scanned only when
// an object that no section lists is asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "logging/log.h"
#include "support/pdf_builder.h"
#include "support/tool_oracle.h"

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
// leads to no section (`self`: to the table itself, which hides the first
// section as well). What the section read before the break says wins. (The
// common readers drop every section of a file whose chain breaks, and read
// the later page.)
std::string newest_section_names_the_older_page(bool self) {
  std::uint64_t first = 0;
  PdfBuilder b = first_section(first);
  const std::string older_line = b.line(3);
  b.object(3, page_of("300 400"));
  const std::uint64_t table = b.size();
  b.raw("xref\n3 1\n" + older_line);
  b.trailer("<< /Size 4 /Root 1 0 R /Prev " + std::to_string(self ? table : first + 3) + " >>",
            table);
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
  const std::string turned = "and the chain of sections turns back at offset";
  const std::string unreadable = "an older cross-reference section cannot be read";
  const std::vector<Case> cases = {
      {"hybrid, /XRefStm off, new page in an object stream", hybrid_update("loop", true, false),
       unreadable, 300},
      {"hybrid, /XRefStm off, new page plain", hybrid_update("loop", true, true), unreadable,
       300},
      {"stream whose /Prev names itself, hiding the catalog", stream_update_that_loops(), turned,
       300},
      {"newest /Prev at garbage, new page plain behind it", newest_update_breaks(true),
       unreadable, 300},
      {"newest /Prev at garbage, new page in an object stream behind it",
       newest_update_breaks(false), unreadable, 300},
      {"the section read before the break names the older page",
       newest_section_names_the_older_page(false), unreadable, 612},
      {"the section read before its /Prev to itself names the older page",
       newest_section_names_the_older_page(true), turned, 612},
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

// The pages node 2 of a one-page file is defined three times: 250 x 420,
// 250 x 350 and 250 x 500, in that order; the first table lists the
// second, and number 4 as free. Updates add object 6 in cross-reference stream 5, which
// `stream_named` of their tables name with /XRefStm, or a plain table.
// "@PREV@@@@@" in the first trailer stands for a /Prev to be filled in.
struct Layout {
  PdfBuilder b{"%PDF-1.5\n"};
  std::uint64_t first = 0;  // the first table
  std::uint64_t stream = 0;
  std::vector<std::uint64_t> updates;  // their tables, oldest first

  explicit Layout(std::string_view first_prev = "") {
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /MediaBox [0 0 250 420] /Count 1 /Kids [3 0 R] >>");
    b.object(2, "<< /Type /Pages /MediaBox [0 0 250 350] /Count 1 /Kids [3 0 R] >>");
    const std::string listed = b.line(2);
    b.object(2, "<< /Type /Pages /MediaBox [0 0 250 500] /Count 1 /Kids [3 0 R] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R >>");
    first = b.size();
    b.raw("xref\n0 5\n" + b.line(0) + b.line(1) + listed + b.line(3) + b.line(4));
    const std::string prev = first_prev.empty() ? "" : " /Prev " + std::string(first_prev);
    b.trailer("<< /Size 5 /Root 1 0 R" + prev + " >>", first);
  }
  // Object 6 and the stream 5 that lists it; `entries` go into the
  // stream's dictionary.
  void add_stream(std::string_view entries = "") {
    b.object(6, "(six)");
    stream = b.size();
    b.stream(5, "/Type /XRef /W [1 4 2] /Index [5 2] /Size 7" + std::string(entries),
             PdfBuilder::row(1, stream, 0) + b.offset_row(6));
  }
  // A section outside the chain that lists the pages node at its last
  // definition (250 x 500): a table, or cross-reference stream 7.
  std::uint64_t add_stale_section(bool as_stream) {
    const std::uint64_t at = b.size();
    if (as_stream) {
      b.stream(7, "/Type /XRef /W [1 4 2] /Index [2 1 7 1] /Size 8",
               b.offset_row(2) + PdfBuilder::row(1, at, 0));
    } else {
      b.raw("xref\n2 1\n" + b.line(2) + "trailer\n<< /Size 5 /Root 1 0 R >>\n");
    }
    return at;
  }
  // Stream 5 as the newest section, its /Prev the first table.
  void add_stream_update(std::string_view entries) {
    add_stream(" /Root 1 0 R /Prev " + std::to_string(first) + std::string(entries));
    b.finish(stream);
  }
  // An update's table of the free head alone, its /Prev `prev` (the
  // previous table when none), with /XRefStm when `stream_named`.
  std::uint64_t add_update(bool stream_named, std::optional<std::uint64_t> prev = std::nullopt) {
    const std::uint64_t at = b.size();
    const std::uint64_t previous = prev ? *prev : updates.empty() ? first : updates.back();
    b.raw("xref\n0 1\n0000000000 65535 f\r\n");
    std::string trailer = std::string("<< /Size ") + (stream != 0 ? "7" : "5") +
                          " /Root 1 0 R /Prev " + std::to_string(previous);
    if (stream_named) trailer += " /XRefStm " + std::to_string(stream);
    b.trailer(trailer + " >>", at);
    updates.push_back(at);
    return at;
  }
  std::string data(std::optional<std::uint64_t> first_prev = std::nullopt) const {
    std::string out = b.data();
    if (first_prev) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(*first_prev));
      out.replace(out.find("@PREV@@@@@"), 10, digits);
    }
    return out;
  }
};

std::string stream_named_by(int trailers) {
  Layout l;
  l.add_stream();
  for (int i = 0; i < trailers; ++i) l.add_update(true);
  return l.data();
}

// The oldest table's /Prev names the newest table, read first.
std::string prev_back_to_the_newest() {
  Layout l("@PREV@@@@@");
  l.add_stream();
  l.add_update(true);
  l.add_update(false);
  return l.data(l.updates.back());
}

// The oldest table's /Prev names itself.
std::string oldest_prev_to_itself() {
  Layout l("@PREV@@@@@");
  l.add_update(false);
  return l.data(l.first);
}

// The update's /Prev names the update itself: the first table is hidden.
std::string newest_prev_to_itself() {
  Layout l;
  l.add_stream();
  const std::uint64_t at = l.b.size();
  l.add_update(true, at);
  return l.data();
}

// The stream's /Prev names the table that names it with /XRefStm, which is
// read first, and number 7, below the trailer's /Size, is listed nowhere.
// Readers follow the table's /Prev alone.
std::string stream_prev_back_to_its_table() {
  Layout l;
  l.add_stream(" /Prev @PREV@@@@@");
  const std::uint64_t table = l.add_update(true);
  std::string data = l.data(table);
  const std::string seven = "/Size 7 /Root";
  data.replace(data.rfind(seven), seven.size(), "/Size 8 /Root");
  return data;
}

// The update's /Prev lands a few bytes into the first table.
std::string prev_at_a_wrong_offset() {
  Layout l;
  l.add_stream();
  l.add_update(true, l.first + 3);
  return l.data();
}

std::optional<Dictionary> resolved_dictionary(const Document& doc, const Object* value) {
  if (value == nullptr) return std::nullopt;
  Result<Object> object = doc.resolve(*value);
  if (!object || object->as_dictionary() == nullptr) return std::nullopt;
  return *object->as_dictionary();
}

// The first page's media box, its own or its parent's, as "width x height"
// in whole points, which is how pdfinfo shows a page size.
std::string first_page_size(const Document& doc) {
  const std::optional<Dictionary> catalog = resolved_dictionary(doc, doc.trailer().get("Root"));
  const std::optional<Dictionary> pages =
      catalog ? resolved_dictionary(doc, catalog->get("Pages")) : std::nullopt;
  const Object* kids = pages ? pages->get("Kids") : nullptr;
  const Array* list = kids != nullptr ? kids->as_array() : nullptr;
  const std::optional<Dictionary> page = list != nullptr && list->size() > 0
                                             ? resolved_dictionary(doc, &(*list)[0])
                                             : std::nullopt;
  if (!page) return "no page";
  const Object* box = page->get("MediaBox");
  if (box == nullptr) box = pages->get("MediaBox");
  const Array* corners = box != nullptr ? box->as_array() : nullptr;
  if (corners == nullptr || corners->size() != 4) return "no media box";
  std::vector<double> v;
  for (std::size_t i = 0; i < 4; ++i) v.push_back((*corners)[i].as_number().value_or(-1));
  return std::to_string(static_cast<int>(v[2] - v[0])) + " x " +
         std::to_string(static_cast<int>(v[3] - v[1]));
}

struct ChainCase {
  const char* layout;
  std::string file;
  std::string size;  // of the first page, as poppler reads it
  bool repaired;
};

// Opens each file, checks the first page's size and whether a repair was
// made (a file that needs none says nothing), and checks the size against
// poppler's.
void expect_read_as_readers_do(const std::vector<ChainCase>& cases, const char* dir_name) {
  const std::filesystem::path dir = corvel::testing::fresh_dir(dir_name);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.layout);
    CaptureSink sink(Level::Warn);
    Result<Document> doc =
        Document::from_reader(std::make_unique<MemoryReadWriteSeek>(c.file), "test.pdf");
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    EXPECT_EQ(first_page_size(*doc), c.size);
    EXPECT_EQ(doc->xref_rebuilt(), c.repaired);
    EXPECT_EQ(sink.messages(Level::Warn).empty(), !c.repaired)
        << ::testing::PrintToString(sink.messages(Level::Warn));
    if (c.file.find("(six)") != std::string::npos) {
      Result<Object> six = doc->get_object(Id{6, 0});
      ASSERT_TRUE(six.has_value());
      EXPECT_EQ(six->fmt_display(), "(six)");
    }
    const std::filesystem::path file = dir / "in.pdf";
    std::ofstream(file, std::ios::binary) << c.file;
    const corvel::testing::ToolRun info = corvel::testing::run_tool(
        "pdfinfo " + corvel::testing::quoted(file) + " | grep 'Page size'");
    EXPECT_NE(info.output.find(c.size + " pts"), std::string::npos) << info.output;
  }
}

// Each section is read once, however many links name it, and the chain
// goes on: a file that needs no repair says none. Where sections are
// hidden, the scan takes the last pages node in the file, as other readers
// do.
TEST(XrefChain, EachSectionIsReadOnce) {
  expect_read_as_readers_do(
      {
          {"a stream named by one trailer", stream_named_by(1), "250 x 350", false},
          {"a stream named by two trailers", stream_named_by(2), "250 x 350", false},
          {"a stream named by three trailers", stream_named_by(3), "250 x 350", false},
          {"a /Prev back to the newest section", prev_back_to_the_newest(), "250 x 350", false},
          {"the oldest section's /Prev to itself", oldest_prev_to_itself(), "250 x 350", false},
          {"the newest section's /Prev to itself", newest_prev_to_itself(), "250 x 500", true},
          {"a /XRefStm stream's /Prev back to its table, a number unlisted",
           stream_prev_back_to_its_table(), "250 x 350", false},
          {"a /Prev at a wrong offset", prev_at_a_wrong_offset(), "250 x 500", true},
      },
      "xref_chain");
}

// A stream named by /XRefStm whose own /Prev names a stale section: a
// table, or a stream (`stale_stream`).
std::string xrefstm_stream_prev_to_stale(bool stale_stream, int trailers = 1) {
  Layout l;
  const std::uint64_t stale = l.add_stale_section(stale_stream);
  l.add_stream(" /Prev " + std::to_string(stale));
  for (int i = 0; i < trailers; ++i) l.add_update(true);
  return l.data();
}

// A cross-reference stream, the newest section, whose dictionary names a
// stale section with /XRefStm.
std::string stream_naming_xrefstm(bool stale_stream) {
  Layout l;
  const std::uint64_t stale = l.add_stale_section(stale_stream);
  l.add_stream_update(" /XRefStm " + std::to_string(stale));
  return l.data();
}

// The stream's /XRefStm leads to no section.
std::string stream_naming_xrefstm_at_a_wrong_offset() {
  Layout l;
  l.add_stream_update(" /XRefStm " + std::to_string(l.first + 3));
  return l.data();
}

// The /XRefStm stream's /Prev leads to no section.
std::string xrefstm_stream_prev_at_a_wrong_offset() {
  Layout l;
  l.add_stream(" /Prev " + std::to_string(l.first + 3));
  l.add_update(true);
  return l.data();
}

// The /XRefStm stream names stale sections with both /Prev and /XRefStm.
std::string xrefstm_stream_naming_both() {
  Layout l;
  const std::uint64_t table = l.add_stale_section(false);
  const std::uint64_t stream = l.add_stale_section(true);
  l.add_stream(" /Prev " + std::to_string(table) + " /XRefStm " + std::to_string(stream));
  l.add_update(true);
  return l.data();
}

// The oldest table's /Prev names the newest, whose /XRefStm stream's /Prev
// names a stale section.
std::string prev_back_to_the_newest_stream_prev_to_stale() {
  Layout l("@PREV@@@@@");
  const std::uint64_t stale = l.add_stale_section(false);
  l.add_stream(" /Prev " + std::to_string(stale));
  l.add_update(true);
  l.add_update(false);
  return l.data(l.updates.back());
}

// The newest table's /Prev names itself (the first table is hidden); its
// /XRefStm stream's /Prev names a stale section.
std::string newest_prev_to_itself_stream_prev_to_stale() {
  Layout l;
  const std::uint64_t stale = l.add_stale_section(false);
  l.add_stream(" /Prev " + std::to_string(stale));
  l.add_update(true, l.b.size());
  return l.data();
}

// The update's /Prev lands a few bytes into the first table; its /XRefStm
// stream's /Prev names a stale section.
std::string prev_at_a_wrong_offset_stream_prev_to_stale() {
  Layout l;
  const std::uint64_t stale = l.add_stale_section(true);
  l.add_stream(" /Prev " + std::to_string(stale));
  l.add_update(true, l.first + 3);
  return l.data();
}

// An update names stream 5 with /Prev, and the newest update names it with
// /XRefStm, so it is read first through the /XRefStm: the chain, reaching
// it through the /Prev, goes on to the first table named by its /Prev.
std::string prev_to_a_stream_read_through_xrefstm() {
  Layout l;
  l.add_stream(" /Prev " + std::to_string(l.first));
  l.add_update(false, l.stream);
  l.add_update(true);
  return l.data();
}

// The chain's links are each trailer's /Prev and a table's /XRefStm: the
// /Prev or /XRefStm of a stream named by /XRefStm, and the /XRefStm of a
// cross-reference stream's dictionary, are not followed, so the sections
// they name neither override the chain's nor break it.
TEST(XrefChain, OnlyTrailerLinksAreFollowed) {
  expect_read_as_readers_do(
      {
          {"a /XRefStm stream's /Prev to a stale table", xrefstm_stream_prev_to_stale(false),
           "250 x 350", false},
          {"a /XRefStm stream's /Prev to a stale stream", xrefstm_stream_prev_to_stale(true),
           "250 x 350", false},
          {"a stream's /XRefStm to a stale table", stream_naming_xrefstm(false), "250 x 350",
           false},
          {"a stream's /XRefStm to a stale stream", stream_naming_xrefstm(true), "250 x 350",
           false},
          {"a stream's /XRefStm at a wrong offset", stream_naming_xrefstm_at_a_wrong_offset(),
           "250 x 350", false},
          {"a /XRefStm stream's /Prev at a wrong offset",
           xrefstm_stream_prev_at_a_wrong_offset(), "250 x 350", false},
          {"hybrid, the stream's /Prev at garbage, new page in an object stream",
           hybrid_update("5", false, false), "300 x 400", false},
          {"a /XRefStm stream's /Prev and /XRefStm to stale sections",
           xrefstm_stream_naming_both(), "250 x 350", false},
          {"a stream named by two trailers, its /Prev to a stale table",
           xrefstm_stream_prev_to_stale(false, 2), "250 x 350", false},
          {"a /Prev back to the newest section, the stream's /Prev to a stale table",
           prev_back_to_the_newest_stream_prev_to_stale(), "250 x 350", false},
          {"the newest section's /Prev to itself, the stream's /Prev to a stale table",
           newest_prev_to_itself_stream_prev_to_stale(), "250 x 500", true},
          {"a /Prev at a wrong offset, the stream's /Prev to a stale stream",
           prev_at_a_wrong_offset_stream_prev_to_stale(), "250 x 500", true},
          {"a /Prev to a stream read through /XRefStm", prev_to_a_stream_read_through_xrefstm(),
           "250 x 350", false},
      },
      "xref_chain_links");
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
