// Damaged cross-reference data mended by scanning the file, and saves that
// refuse a /Root that leads nowhere; with the damaged files fuzzing found.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cos/store/doc.h"
#include "cos/store/listed_objects.h"
#include "log.h"
#include "support/pdf_builder.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

constexpr std::string_view kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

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
std::map<Id, Object> readable_objects(const Document& doc) {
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
  for (auto& [id, object] : readable_objects(doc)) {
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
  b.object(1, kCatalog);
  b.object(2, kPages);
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
  b.object(1, kCatalog);
  const auto pages_at = b.object(2, kPages);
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
}

// One digit of a table entry turned into "[" (as in a damaged file that
// qpdf and pdfinfo open): whichever digit it is, the table is rebuilt from
// the objects in the file and the page tree reads whole, with its one page
// (as pdfinfo reads it).
TEST(DocumentRepair, EntryWithADigitTurnedToBracketIsMended) {
  PdfBuilder b;
  b.object(1, kCatalog);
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
    const std::map<Id, Object> before = readable_objects(*doc);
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

}  // namespace
}  // namespace corvel::cos
