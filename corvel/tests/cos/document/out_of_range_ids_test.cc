// Object numbers and generations beyond what PDF allows, as damaged files
// have them: never cut to their low bits; and no save writes a file in
// which an object and the references to it disagree, or that readers
// refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "logging/log.h"
#include "support/pdf_builder.h"
#include "support/qpdf_json.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using testing::PdfBuilder;

// A catalog (1), a page tree (2), a page (3) whose font `font_id` ("N G")
// is written as it is, and (five) as object 5.
struct OutOfRangeFile {
  PdfBuilder b;
  std::uint64_t font_at = 0;
  OutOfRangeFile(const std::string& header, const std::string& font_id) : b(header) {
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
             "/F1 " +
                 font_id + " R >> >> >>");
    font_at = b.size();
    b.raw(font_id + " obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
    b.object(5, "(five)");
  }
};

Document open_in_memory(const std::string& bytes) {
  Result<Document> doc = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(bytes), "mem");
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(doc).value();
}

std::string base_font(const Document& doc, Id id) {
  Result<Object> font = doc.get_object(id);
  if (!font) return font.error().render();
  const Dictionary* dict = font->as_dictionary();
  return dict != nullptr && dict->get("BaseFont") ? dict->get("BaseFont")->fmt_display() : "none";
}

// A number of 32 bits or more in a cross-reference stream's /Index stands
// for the largest number, as it does in a table: no object of a small
// number is replaced by it, the rows after it stay in their places, and no
// save writes the file, as for a table.
TEST(OutOfRangeIds, StreamObjectNumbersBeyond32BitsNeverWrap) {
  for (const std::string number : {"4294967296", "4294967297", "4294967303", "9007199254740993"}) {
    SCOPED_TRACE(number);
    OutOfRangeFile file("%PDF-1.5\n", number + " 0");
    PdfBuilder& b = file.b;
    const std::uint64_t xref = b.size();
    const std::string rows = PdfBuilder::row(0, 0, 65535) + b.offset_row(1) + b.offset_row(2) +
                             b.offset_row(3) + PdfBuilder::row(1, file.font_at, 0) +
                             PdfBuilder::row(1, file.font_at, 0) + b.offset_row(5) +
                             PdfBuilder::row(1, xref, 0);
    b.stream(6, "/Type /XRef /W [1 4 2] /Size 7 /Root 1 0 R /Index [0 4 " + number + " 2 5 2]",
             rows);
    b.finish(xref);
    Document doc = open_in_memory(b.data());
    EXPECT_FALSE(doc.xref_rebuilt());
    EXPECT_EQ(doc.get_object(Id{1, 0})->fmt_display(), "<</Type/Catalog\n/Pages 2 0 R>>");
    EXPECT_EQ(doc.get_object(Id{2, 0})->as_dictionary()->get("Count")->fmt_display(), "1");
    EXPECT_EQ(*doc.get_object(Id{5, 0})->as_string_bytes(), "five");
    EXPECT_EQ(base_font(doc, Id{4294967295u, 0}), "/Helvetica");
    doc.set_object(Id{5, 0}, Object::number(5));
    Result<std::string> bytes = Document::serialize(std::move(doc));
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().render(),
              "mem: saving it needs object numbers beyond 2147483646, the highest that PDF "
              "readers read (its objects go up to 4294967295); it is not written");
  }
}

// A generation beyond 65535, in a table or a stream, makes the entry
// unreadable: the file is scanned, and the object found there is taken as
// generation 65535, as the reference to it reads. A save then writes every
// object again under the generation it reads as, so that the object and
// its reference agree, and readers read the font with the page.
TEST(OutOfRangeIds, GenerationsBeyond16BitsAreWrittenConsistently) {
  for (const std::string form : {"table", "table of short lines", "stream", "scan"}) {
    SCOPED_TRACE(form);
    const bool table = form.starts_with("table");
    OutOfRangeFile file(table ? "%PDF-1.4\n" : "%PDF-1.5\n", "7 65536");
    PdfBuilder& b = file.b;
    const std::uint64_t xref = b.size();
    if (table) {
      char line[32];
      std::snprintf(line, sizeof line, "%010llu 65536 n\r\n",
                    static_cast<unsigned long long>(file.font_at));
      std::string lines =
          b.line(0) + b.line(1) + b.line(2) + b.line(3) + b.line(4) + b.line(5) + b.line(6) + line;
      // Lines of 19 bytes are read line by line.
      if (form != "table") std::erase(lines, '\r');
      b.raw("xref\n0 8\n" + lines);
      b.trailer("<< /Size 8 /Root 1 0 R >>", xref);
    } else if (form == "stream") {
      // Rows of /W [1 4 3]: a generation field of three bytes.
      auto row = [](std::uint64_t offset, std::uint32_t generation) {
        std::string r = PdfBuilder::row(1, offset, 0).substr(0, 5);
        for (int shift : {16, 8, 0}) r += static_cast<char>((generation >> shift) & 0xFF);
        return r;
      };
      std::string rows = PdfBuilder::row(0, 0, 0).substr(0, 5) + std::string("\0\xff\xff", 3);
      for (std::uint32_t n : {1u, 2u, 3u, 5u}) rows += row(b.offset_of(n), 0);
      rows += row(file.font_at, 65536) + row(xref, 0);
      b.stream(8, "/Type /XRef /W [1 4 3] /Size 9 /Root 1 0 R /Index [0 4 5 1 7 2]", rows);
      b.finish(xref);
    } else {
      b.raw("trailer\n<< /Size 8 /Root 1 0 R >>\n");
      b.finish(99999);
    }
    logging::CaptureSink sink(logging::Level::Warn);
    Document doc = open_in_memory(b.data());
    EXPECT_TRUE(doc.xref_rebuilt());
    // Lines of 20 bytes are not read again as lines of another length.
    const std::vector<std::string> warned = sink.messages(logging::Level::Warn);
    EXPECT_EQ(std::any_of(warned.begin(), warned.end(),
                          [](const std::string& m) {
                            return m.find("does not have 20-byte lines") != std::string::npos;
                          }),
              form == "table of short lines");
    EXPECT_EQ(base_font(doc, Id{7, 65535}), "/Helvetica");
    doc.set_object(Id{5, 0}, Object::number(5));
    Result<std::string> bytes = Document::serialize(std::move(doc));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().render();
    std::string label = form;
    std::replace(label.begin(), label.end(), ' ', '_');
    const auto saved = corvel::testing::fresh_dir("generation_" + label) / "g.pdf";
    std::ofstream(saved, std::ios::binary) << *bytes;
    const corvel::testing::ToolRun check = corvel::testing::qpdf_check(saved);
    EXPECT_EQ(check.status, 0) << check.output;
    const corvel::testing::QpdfJson json(saved);
    EXPECT_EQ(json.object("3 0 R")["/Resources"]["/Font"]["/F1"], "7 65535 R");
    EXPECT_EQ(json.object("7 65535 R")["/BaseFont"], "/Helvetica");
  }
}

}  // namespace
}  // namespace corvel::cos
