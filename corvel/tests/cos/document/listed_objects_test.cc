/*
 * Builds a small PDF in memory whose update replaces one object and frees another, then checks
 * which ids the visitor of for_each_listed_object receives. The same builder function feeds each
 * test, so their expected ids all follow from its two cross-reference sections. One test collects
 * the full list, one stops early, and the last rebuilds a document from the listed ids and
 * compares the text extracted from both files.
 */
#include "cos/document/listed_objects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/pdf_builder.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using testing::PdfBuilder;

// One page whose content is object 4. The first section gives 4 an empty
// stream in generation 0; an update gives it the page's text in generation
// 1, frees object 6 and leaves the rest to the first section.
PdfBuilder superseded_generation_file() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The page asks for generation 1, which only the update defines, so the text shows only if that
  // newer entry wins.
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 1 R"
           " /Resources << /Font << /F1 5 0 R >> >> >>");
  b.stream(4, "", "");
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.object(6, "(an unused object)");
  // Written before object 4 is defined again, so this section can only list the empty stream.
  const auto first = b.xref_table();
  b.trailer("<< /Size 7 /Root 1 0 R >>", first);
  b.raw("\n");
  const std::string text = "BT /F1 12 Tf 20 100 Td (Page 1) Tj ET";
  const std::string body =
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
  b.object(4, body, 1);
  const auto update = b.size();
  b.raw("xref\n4 1\n" + b.line(4) + "6 1\n0000000000 00001 f\r\n");
  b.trailer("<< /Size 7 /Root 1 0 R /Prev " + std::to_string(first) + " >>", update);
  return b;
}

std::vector<Id> listed(const Document& doc) {
  std::vector<Id> ids;
  for_each_listed_object(doc, [&](Id id) {
    ids.push_back(id);
    return true;
  });
  return ids;
}

TEST(ListedObjects, OnlyTheNewestEntryOfANumber) {
  auto doc = superseded_generation_file().open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  // Object 6 is missing because its newest entry is free, though the first section still has it in
  // use; 4 comes once.
  EXPECT_EQ(listed(*doc), (std::vector<Id>{{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 0}}));
}

TEST(ListedObjects, StopsWhenTheVisitorSaysSo) {
  auto doc = superseded_generation_file().open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  std::vector<Id> ids;
  for_each_listed_object(*doc, [&](Id id) {
    ids.push_back(id);
    // After the first id 1 < 2 holds and the walk goes on; after the second 2 < 2 fails, so {3, 0}
    // must not arrive.
    return ids.size() < 2;
  });
  EXPECT_EQ(ids, (std::vector<Id>{{1, 0}, {2, 0}}));
}

// A copy of every listed object shows what the input shows.
TEST(ListedObjects, CopyOfEveryListedObjectKeepsTheNewestGeneration) {
  const auto dir = corvel::testing::fresh_dir("listed_copy");
  const PdfBuilder b = superseded_generation_file();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // opened.
  std::ofstream(dir / "in.pdf", std::ios::binary) << b.data();
  auto source = Document::open(dir / "in.pdf");
  ASSERT_TRUE(source.has_value()) << source.error().render();
  Document copy = Document::new_document(1, 4);
  copy.set_stream_origin(*source);
  for_each_listed_object(*source, [&](Id id) {
    auto object = source->get_object(id);
    EXPECT_TRUE(object.has_value());
    if (object) copy.set_object(id, std::move(*object));
    return true;
  });
  Dictionary trailer;
  // The walk hands over objects but no trailer, so the root is set here; ids are kept, and 1 0 is
  // still the catalog.
  trailer.insert(Name("Root"), Object(Id{1, 0}));
  copy.set_trailer(trailer);
  ASSERT_TRUE(copy.save_as("\n", dir / "copy.pdf").has_value());
  const auto text = [](const std::filesystem::path& path) {
    return corvel::testing::run_tool("pdftotext " + corvel::testing::quoted(path) + " -");
  };
  const auto in = text(dir / "in.pdf");
  const auto out = text(dir / "copy.pdf");
  EXPECT_EQ(in.status, 0) << in.output;
  // Without this check two empty outputs would compare equal and the test would pass.
  EXPECT_NE(in.output.find("Page 1"), std::string::npos) << in.output;
  EXPECT_EQ(out.output, in.output);
  const auto check = corvel::testing::qpdf_check(dir / "copy.pdf");
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace corvel::cos
