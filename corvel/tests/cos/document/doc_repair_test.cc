// Damaged cross-reference data mended by scanning the file, and saves that
// refuse a /Root that leads nowhere; with the damaged files fuzzing found.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <algorithm>
#include <vector>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "logging/log.h"
#include "support/pdf_builder.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

constexpr std::string_view kCatalogText = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kPagesText = "<< /Type /Pages /Kids [] /Count 0 >>";

// An object as it reads: a stream by its dictionary without /Length (its
// data lie elsewhere after a save).
std::string shown(Object object) {
  if (Stream* stream = object.as_stream()) {
    stream->dictionary.remove("Length");
    return Object(stream->dictionary).fmt_display();
  }
  return object.fmt_display();
}

// The listed objects that read as something, by Id.
std::map<Id, Object> objects_that_read(const Document& doc) {
  std::map<Id, Object> objects;
  for_each_listed_object(doc, [&](Id id) {
    auto object = doc.get_object(id);
    if (object && !object->is_null()) objects.emplace(id, std::move(*object));
    return true;
  });
  return objects;
}

// Every listed object written again, as corvel-probe --append does.
Result<void> append_all(Document& doc, const std::filesystem::path& out) {
  for (auto& [id, object] : objects_that_read(doc)) {
    doc.set_object(id, Object());
    doc.set_object(id, std::move(object));
  }
  return doc.save_as("\n", out);
}

bool root_is_catalog(const Document& doc) {
  const Object* root = doc.trailer().get("Root");
  if (root == nullptr) return false;
  auto resolved = doc.resolve(*root);
  return resolved && resolved->as_dictionary() != nullptr &&
         resolved->as_dictionary()->contains("Pages");
}

// The newest update frees the catalog's number: /Root reads as nothing, so
// the file is scanned and the catalog found where it stands. An append then
// lists every object and no damaged older section, and reads clean.
TEST(DocumentRepair, RootThatReadsAsNothingIsFoundByScanning) {
  PdfBuilder b;
  b.object(1, kCatalogText);
  b.object(2, kPagesText);
  const auto first = b.xref_table();
  b.trailer("<< /Size 3 /Root 1 0 R >>", first);
  const auto update = b.size();
  b.raw("xref\n1 1\n0000000000 65535 f\r\n");
  b.trailer("<< /Size 3 /Root 1 0 R /Prev " + std::to_string(first) + " >>", update);
  const auto dir = corvel::testing::fresh_dir("repair_root");
  std::ofstream(dir / "in.pdf", std::ios::binary) << b.data();
  CaptureSink sink(Level::Warn);
  auto doc = Document::open(dir / "in.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_TRUE(doc->xref_rebuilt());
  EXPECT_TRUE(root_is_catalog(*doc));
  ASSERT_TRUE(append_all(*doc, dir / "out.pdf").has_value());
  const auto check = corvel::testing::qpdf_check(dir / "out.pdf");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  auto again = Document::open(dir / "out.pdf");
  ASSERT_TRUE(again.has_value()) << again.error().render();
  EXPECT_FALSE(again->xref_rebuilt());
  EXPECT_TRUE(root_is_catalog(*again));
}

// An entry that points at another object is damage: the scan places the
// object where it is.
TEST(DocumentRepair, EntryHoldingAnotherObjectIsMendedByScanning) {
  PdfBuilder b;
  b.object(1, kCatalogText);
  const auto pages_at = b.object(2, kPagesText);
  b.object(3, "(three)");
  const auto xref = b.size();
  b.raw("xref\n0 4\n0000000000 65535 f\r\n" + b.line(1) + b.line(1) + b.line(3));
  b.trailer("<< /Size 4 /Root 1 0 R >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_FALSE(doc->xref_rebuilt());
  auto pages = doc->get_object(Id{2, 0});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_NE(pages->as_dictionary(), nullptr) << pages->fmt_display();
  EXPECT_TRUE(pages->as_dictionary()->contains("Kids"));
  EXPECT_TRUE(doc->xref_rebuilt());
  EXPECT_EQ(doc->lookup_xref(2, 0), XrefEntry(XrefOffset{pages_at, 0}));
  EXPECT_EQ(*doc->get_object(Id{3, 0})->as_string_bytes(), "three");
}

// A number found twice by the scan: the later place is only a guess, and
// an entry of the file's own that points at an earlier "N G obj" keeps it.
// Here object 2's entry holds a second "1 0 obj" (the page tree): reading it
// rebuilds the table, and the catalog read before must read the same after,
// not as the later "1 0 obj".
TEST(DocumentRepair, NumberFoundTwiceKeepsTheObjectItsEntryHolds) {
  PdfBuilder b;
  const auto catalog_at = b.object(1, kCatalogText);
  const auto pages_at = b.object(1, kPagesText);
  const auto xref = b.size();
  const auto entry = [](std::uint64_t at) {
    char line[32];
    std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(at));
    return std::string(line);
  };
  b.raw("xref\n0 3\n0000000000 65535 f\r\n" + entry(catalog_at) + entry(pages_at));
  b.trailer("<< /Size 3 /Root 1 0 R >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_TRUE(root_is_catalog(*doc));
  auto pages = doc->get_object(Id{2, 0});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  EXPECT_TRUE(doc->xref_rebuilt());
  ASSERT_NE(pages->as_dictionary(), nullptr) << pages->fmt_display();
  EXPECT_TRUE(pages->as_dictionary()->contains("Kids"));
  EXPECT_EQ(doc->lookup_xref(1, 0), XrefEntry(XrefOffset{catalog_at, 0}));
  EXPECT_TRUE(root_is_catalog(*doc));
  auto catalog = doc->get_object(Id{1, 0});
  ASSERT_TRUE(catalog.has_value()) << catalog.error().render();
  ASSERT_NE(catalog->as_dictionary(), nullptr) << catalog->fmt_display();
  EXPECT_TRUE(catalog->as_dictionary()->contains("Pages")) << catalog->fmt_display();
}

// A stream's data measured by a /Length that is a reference: the entry of
// the length's number names another generation, so it reads as nothing and
// the data, with no "endstream" after them, run to the end of the file. A
// damaged entry read afterwards rebuilds the table, under which the
// reference finds the number 12. The stream, changed before the rebuild,
// is saved with the data it was read with, not with 12 bytes of them.
TEST(DocumentRepair, ChangedStreamKeepsItsDataAcrossARebuild) {
  PdfBuilder b;
  b.object(1, kCatalogText);
  const auto pages_at = b.object(2, kPagesText);
  const auto length_at = b.object(4, "12");
  const auto stream_at = b.size();
  b.raw("3 0 obj\n<< /Length 4 0 R >>\nstream\n");
  const auto data_at = b.size();
  b.raw("twelve bytes and more: no keyword ends these data\n");
  const auto xref = b.size();
  const auto entry = [](std::uint64_t at, int generation) {
    char line[32];
    std::snprintf(line, sizeof line, "%010llu %05d n\r\n", static_cast<unsigned long long>(at),
                  generation);
    return std::string(line);
  };
  // Object 5's entry holds the page tree: damage, found when it is read.
  b.raw("xref\n0 6\n0000000000 65535 f\r\n" + b.line(1) + b.line(2) + entry(stream_at, 0) +
        entry(length_at, 2) + entry(pages_at, 0));
  b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  auto stream = doc->get_object(Id{3, 0});
  ASSERT_TRUE(stream.has_value() && stream->as_stream() != nullptr);
  Stream held = *stream->as_stream();
  ASSERT_TRUE(doc->load_stream_into_memory(held).has_value());
  const std::string data = held.source.as_memory()->bytes;
  EXPECT_EQ(data.size(), b.size() - data_at);
  doc->set_object(Id{3, 0}, Object());
  doc->set_object(Id{3, 0}, std::move(*stream));
  EXPECT_FALSE(doc->xref_rebuilt());
  (void)doc->get_object(Id{5, 0});
  ASSERT_TRUE(doc->xref_rebuilt());
  EXPECT_EQ(doc->get_object(Id{4, 0})->fmt_display(), "12");

  auto saved = Document::serialize(std::move(*doc));
  ASSERT_TRUE(saved.has_value()) << saved.error().render();
  auto again = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(*saved), "saved.pdf");
  ASSERT_TRUE(again.has_value()) << again.error().render();
  auto back = again->get_object(Id{3, 0});
  ASSERT_TRUE(back.has_value() && back->as_stream() != nullptr);
  Stream loaded = *back->as_stream();
  ASSERT_TRUE(again->load_stream_into_memory(loaded).has_value());
  EXPECT_EQ(loaded.source.as_memory()->bytes, data);
}

// No save writes a trailer whose /Root leads nowhere: the file would not
// open. Nothing is left on disk.
TEST(DocumentRepair, SaveRefusesRootThatLeadsNowhere) {
  Document doc = Document::new_document(1, 4);
  doc.add_object(Object(Dictionary()));
  Dictionary trailer;
  trailer.insert(Name("Root"), Object(Id{5, 0}));
  doc.set_trailer(trailer);
  const auto path = corvel::testing::fresh_dir("repair_refuse") / "out.pdf";
  auto saved = doc.save_as("\n", path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().render(),
            "the trailer's /Root 5 0 R does not lead to a dictionary, so the saved file would "
            "not open");
  EXPECT_FALSE(std::filesystem::exists(path));
  // A file's own /Root that leads nowhere: the refusal does not name the
  // file (whoever reports it does, once); the log line does.
  PdfBuilder b;
  b.object(1, "(not a catalog)");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 2 /Root 1 0 R >>", xref);
  auto opened = b.open();
  ASSERT_TRUE(opened.has_value()) << opened.error().render();
  opened->add_object(Object(Dictionary()));
  CaptureSink sink(Level::Error);
  auto appended = opened->save_as("\n", path);
  ASSERT_FALSE(appended.has_value());
  const std::string text =
      "the trailer's /Root 1 0 R does not lead to a dictionary, so the saved file would not open";
  EXPECT_EQ(appended.error().render(), text);
  EXPECT_EQ(sink.messages(Level::Error), std::vector<std::string>{"test.pdf: " + text});
  EXPECT_FALSE(std::filesystem::exists(path));
}

// One digit of a table entry turned into "[" (as in a damaged file that
// qpdf and pdfinfo open): whichever digit it is, the table is rebuilt from
// the objects in the file and the page tree reads whole, with its one page
// (as pdfinfo reads it).
TEST(DocumentRepair, EntryWithADigitTurnedToBracketIsMended) {
  PdfBuilder b;
  b.object(1, kCatalogText);
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  b.stream(4, "", "BT /F1 12 Tf 20 20 Td (1) Tj ET");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 5 /Root 1 0 R >>", xref);
  const std::string good = b.data();
  const std::size_t entries = good.find("0000000000 65535 f", xref);
  ASSERT_NE(entries, std::string::npos);
  const auto dir = corvel::testing::fresh_dir("repair_bracket");
  // Every digit of the entries of objects 1 to 4: the offset's ten and the
  // generation's five.
  for (std::size_t entry = 1; entry <= 4; ++entry) {
    for (std::size_t digit = 0; digit < 16; ++digit) {
      if (digit == 10) continue;  // the blank between the two numbers
      const std::size_t at = entries + 20 * entry + digit;
      SCOPED_TRACE("object " + std::to_string(entry) + ", byte " + std::to_string(digit));
      std::string damaged = good;
      damaged[at] = '[';
      const auto path = dir / "damaged.pdf";
      std::filesystem::remove(path);
      std::ofstream(path, std::ios::binary) << damaged;
      auto doc = Document::open(path);
      ASSERT_TRUE(doc.has_value()) << doc.error().render();
      EXPECT_TRUE(doc->xref_rebuilt());
      ASSERT_TRUE(root_is_catalog(*doc));
      auto pages = doc->resolve(*doc->resolve(*doc->trailer().get("Root"))->as_dictionary()->get(
          "Pages"));
      ASSERT_TRUE(pages.has_value() && pages->as_dictionary() != nullptr);
      EXPECT_EQ(pages->as_dictionary()->get("Count")->fmt_display(), "1");
      auto page = doc->get_object(Id{3, 0});
      ASSERT_TRUE(page.has_value() && page->as_dictionary() != nullptr);
      EXPECT_EQ(page->as_dictionary()->get("Type")->fmt_display(), "/Page");
      auto content = doc->get_object(Id{4, 0});
      ASSERT_TRUE(content.has_value() && content->as_stream() != nullptr);
      if (digit == 9) {  // the oracle agrees, once per entry
        const auto info = corvel::testing::run_tool("pdfinfo " + corvel::testing::quoted(path));
        EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
      }
    }
  }
}

// A one-page file whose page shows "1", and the offset of its table.
PdfBuilder one_page_file(std::uint64_t& xref) {
  PdfBuilder b;
  b.object(1, kCatalogText);
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.stream(4, "", "BT /F1 12 Tf 20 20 Td (1) Tj ET");
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  xref = b.xref_table();
  return b;
}

// The same file with an update that writes the catalog again and replaces
// the page's text by "2"; its trailer gets `prev` as /Prev ("self" for the
// update's own table). Only the older table leads to the page.
std::string updated_file(const std::string& prev) {
  std::uint64_t xref = 0;
  PdfBuilder b = one_page_file(xref);
  b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
  b.object(1, kCatalogText);
  b.stream(4, "", "BT /F1 12 Tf 20 20 Td (2) Tj ET");
  const auto update = b.size();
  b.raw("xref\n0 2\n0000000000 65535 f\r\n" + b.line(1) + "4 1\n" + b.line(4));
  b.trailer("<< /Size 6 /Root 1 0 R /Prev " +
                (prev == "self" ? std::to_string(update) : prev) +
                " >>",
            update);
  return b.data();
}

// The newest cross-reference section (or the startxref that leads to it,
// or its trailer), or an older one, cannot be read: the file is scanned for
// its objects, as other readers do, with a warning that names the file and
// what was wrong. The page reads whole, and an append is checked clean by
// qpdf and shows the newest text of the page.
TEST(DocumentRepair, UnreadableCrossReferenceDataAreRebuiltByScanning) {
  std::uint64_t xref = 0;
  const std::string good = [&] {
    PdfBuilder b = one_page_file(xref);
    b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    return b.data();
  }();
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string end = "startxref\n" + std::to_string(xref) + "\n";
  struct Case {
    std::string name;
    std::string file;
    std::string why;  // in the warning
    std::string text;  // the page's
  };
  const std::vector<Case> cases = {
      {"bracket in a subsection header", replaced(good, "xref\n0 6\n", "xref\n0 [\n"),
       "Expected object count in xref table", "1"},
      {"startxref past the end", replaced(good, end, "startxref\n99999\n"),
       "test.pdf:99999 : expected a cross reference table", "1"},
      {"startxref at garbage", replaced(good, end, "startxref\n30\n"),
       "expected a cross reference table", "1"},
      {"startxref without a number", replaced(good, end, "startxref\noops\n"),
       "expect integer to follow startxref", "1"},
      {"no startxref", good.substr(0, good.rfind("startxref")), "Failed to find startxref.", "1"},
      {"unreadable trailer", replaced(good, "trailer\n<<", "trailer\n}}"),
       "Expected trailer dictionary", "1"},
      {"unreadable older section", updated_file(std::to_string(xref + 1)),
       "an older cross-reference section cannot be read: Reading the cross-reference section at "
       "offset " + std::to_string(xref + 1),
       "2"},
      {"older section past the end", updated_file("99999"),
       "an older cross-reference section cannot be read", "2"},
      {"a chain that turns back", updated_file("self"), "the chain of sections turns back", "2"},
  };
  const auto dir = corvel::testing::fresh_dir("repair_unreadable");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSink sink(Level::Warn);
    auto doc = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(c.file), "test.pdf");
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    ASSERT_TRUE(root_is_catalog(*doc));
    // A chain that turns back is mended when an object it does not list
    // (the page) is read.
    auto page = doc->get_object(Id{3, 0});
    ASSERT_TRUE(page.has_value() && page->as_dictionary() != nullptr);
    EXPECT_TRUE(doc->xref_rebuilt());
    const auto warnings = sink.messages(Level::Warn);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.rfind("test.pdf", 0) == 0 && w.find(c.why) != std::string::npos;
    })) << ::testing::PrintToString(warnings);
    const auto out = dir / "out.pdf";
    std::filesystem::remove(out);
    ASSERT_TRUE(append_all(*doc, out).has_value());
    const auto check = corvel::testing::qpdf_check(out);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const auto text = corvel::testing::run_tool("pdftotext " + corvel::testing::quoted(out) + " -");
    EXPECT_EQ(text.output, c.text + "\n\n\f") << text.output;
  }
}

// Without a catalog that a scan can find, the damage stays an error, and
// says both what could not be read and that the scan found nothing.
TEST(DocumentRepair, UnreadableDataWithoutACatalogAreRefused) {
  for (const std::string& tail : {std::string("startxref\n9999\n%%EOF\n"), std::string("")}) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>");  // no /Pages
    b.object(2, "(two)");
    b.raw(tail);
    auto doc = b.open();
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().chain().front(),
              "the cross-reference data cannot be read, and scanning the file finds no catalog "
              "with pages");
  }
}

std::filesystem::path finding(std::string_view name) {
  return corvel::testing::shared_path("corpus/findings").path / name;
}

// Found by fuzzing: the newest table frees the catalog and an entry is
// invalid; the catalog is found by scanning, and appended and copied files
// read clean with their one page.
TEST(DocumentRepair, FindingDamagedRootOnlyFoundByScan) {
  const auto shared = corvel::testing::shared_path("corpus/findings");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  auto doc = Document::open(finding("damaged-root-only-found-by-scan.pdf"));
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_TRUE(root_is_catalog(*doc));
  const auto out = corvel::testing::fresh_dir("finding_root") / "out.pdf";
  ASSERT_TRUE(append_all(*doc, out).has_value());
  const auto check = corvel::testing::qpdf_check(out);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const auto info = corvel::testing::run_tool("pdfinfo " + corvel::testing::quoted(out));
  EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
}

// Found by fuzzing: whatever is saved opens again, and every object that
// read before reads after.
TEST(DocumentRepair, FindingsReadTheSameAfterAnAppend) {
  const auto shared = corvel::testing::shared_path("corpus/findings");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  for (const char* name : {"object-reads-back-null-after-save.pdf",
                           "xref-stream-without-length-appended.pdf",
                           "damaged-root-only-found-by-scan.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = Document::open(finding(name));
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    const std::map<Id, Object> before = objects_that_read(*doc);
    const auto out = corvel::testing::fresh_dir("finding_append") / name;
    Result<void> saved = append_all(*doc, out);
    if (!saved) {
      // Refused: then nothing is written.
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    auto again = Document::open(out);
    ASSERT_TRUE(again.has_value()) << again.error().render();
    for (const auto& [id, object] : before) {
      auto read = again->get_object(id);
      ASSERT_TRUE(read.has_value()) << id.to_string() << ": " << read.error().render();
      EXPECT_FALSE(read->is_null()) << id.to_string();
      if (id == Id{250, 0}) {
        EXPECT_EQ(shown(*read), shown(object));
      }
    }
  }
  auto doc = Document::open(finding("object-reads-back-null-after-save.pdf"));
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(doc->get_object(Id{250, 0})->fmt_display(), "[249 0 R]");
}

// Found by fuzzing: the highest object number is 2147483647, beyond what
// readers read, so every save of it is refused, naming the file, and
// leaves no file.
TEST(DocumentRepair, FindingObjectNumberAtTheLimitIsRefused) {
  const auto shared = corvel::testing::shared_path("corpus/findings");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  const auto path = finding("object-number-at-the-limit.pdf");
  auto doc = Document::open(path);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const auto out = corvel::testing::fresh_dir("finding_limit") / "out.pdf";
  Result<void> saved = append_all(*doc, out);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().render(),
            "write_changes(): " + path.string() +
                ": saving it needs object numbers beyond 2147483646, the highest that PDF "
                "readers read (its objects go up to 2147483647); it is not written");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Hand-made: /Foo 9007199254740993 reads as the float 2^53; saving it
// again is refused, from what was read, and leaves no file, rather than
// writing 9007199254740992.
TEST(DocumentRepair, FindingIntegerJustPast2To53IsRefused) {
  const auto shared = corvel::testing::shared_path("corpus/findings");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  auto doc = Document::open(finding("integer-just-past-2-53.pdf"));
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const auto out = corvel::testing::fresh_dir("finding_2_53") / "out.pdf";
  Result<void> saved = append_all(*doc, out);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().render(),
            "write_changes(): object 3 0 R holds the number 9007199254740993, an integer beyond "
            "the ±9007199254740992 that is written back as read; it is not written");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace corvel::cos
