// Object numbers and generations beyond what PDF allows, as damaged files
// have them: never cut, capped or taken for other numbers; and no save
// writes a file in which an object and the references to it disagree, or
// that readers refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object_numbers.h"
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

// A file that defines an object numbered beyond 32 bits, wherever it does
// (a table, a stream's /Index, an object stream's header, a head the
// rebuild finds, a head an entry leads to), is refused with the number as
// the file writes it: no object is taken for another of a smaller number.
// Where the definition is found only when an object is read, that read and
// every later one fail.
TEST(OutOfRangeIds, ObjectsNumberedBeyond32BitsAreRefused) {
  struct Case {
    std::string form;
    std::string number;  // the font's
    bool at_open;
  };
  const Case cases[] = {
      {"table", "4294967296", true},
      {"table reaching beyond", "4294967296", true},
      {"table of short lines", "4294967303", true},
      {"stream", "4294967296", true},
      {"stream", "8589934592", true},
      {"stream reaching beyond", "4294967296", true},
      {"scan", "4294967296", true},
      {"scan", "00000000000000000000000000004294967303", true},
      {"scan", "9007199254740993", true},
      {"object stream header", "4294967296", false},
      {"entry leading to it", "4294967303", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form + " " + c.number);
    const bool table = c.form.starts_with("table") || c.form == "entry leading to it";
    OutOfRangeFile file(table ? "%PDF-1.4\n" : "%PDF-1.5\n", c.number + " 0");
    PdfBuilder& b = file.b;
    char font_line[32];
    std::snprintf(font_line, sizeof font_line, "%010llu 00000 n\r\n",
                  static_cast<unsigned long long>(file.font_at));
    const std::string head = b.line(0) + b.line(1) + b.line(2) + b.line(3);
    std::uint64_t xref = b.size();
    if (c.form == "table") {
      b.raw("xref\n0 4\n" + head + "5 1\n" + b.line(5) + c.number + " 1\n" + font_line);
      b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    } else if (c.form == "table reaching beyond") {
      b.raw("xref\n0 4\n" + head + "5 1\n" + b.line(5) + "4294967295 2\n" + b.line(4) + font_line);
      b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    } else if (c.form == "table of short lines") {
      std::string lines = "xref\n0 4\n" + head + "5 1\n" + b.line(5) + c.number + " 1\n" + font_line;
      std::erase(lines, '\r');
      b.raw(lines);
      b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    } else if (c.form == "entry leading to it") {
      b.raw("xref\n0 6\n" + head + font_line + b.line(5));
      b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    } else if (c.form.starts_with("stream")) {
      const std::string index =
          c.form == "stream" ? "[0 4 " + c.number + " 1 5 2]" : "[0 4 5 2 4294967295 2]";
      const std::string font = PdfBuilder::row(1, file.font_at, 0);
      const std::string rows = PdfBuilder::row(0, 0, 65535) + b.offset_row(1) + b.offset_row(2) +
                               b.offset_row(3) +
                               (c.form == "stream" ? font + b.offset_row(5)
                                                   : b.offset_row(5) + PdfBuilder::row(1, xref, 0)) +
                               (c.form == "stream" ? PdfBuilder::row(1, xref, 0) : font + font);
      b.stream(6, "/Type /XRef /W [1 4 2] /Size 7 /Root 1 0 R /Index " + index, rows);
      b.finish(xref);
    } else if (c.form == "object stream header") {
      // The page's font is object 4, member 0 of object stream 7, whose
      // header numbers it beyond.
      const std::string members = c.number + " 0 ";
      b.stream(7, "/Type /ObjStm /N 1 /First " + std::to_string(members.size()),
               members + "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
      xref = b.size();
      const std::string rows = PdfBuilder::row(0, 0, 65535) + b.offset_row(1) + b.offset_row(2) +
                               b.offset_row(3) + PdfBuilder::row(2, 7, 0) + b.offset_row(5) +
                               PdfBuilder::row(0, 0, 0) + b.offset_row(7) +
                               PdfBuilder::row(1, xref, 0);
      b.stream(8, "/Type /XRef /W [1 4 2] /Size 9 /Root 1 0 R", rows);
      b.finish(xref);
    } else {
      b.raw("trailer\n<< /Size 8 /Root 1 0 R >>\n");
      b.finish(99999);
    }
    const std::string refusal =
        "object number " + c.number + " is beyond 4294967295, the highest this program reads";
    Result<Document> doc =
        Document::from_reader(std::make_unique<MemoryReadWriteSeek>(b.data()), "mem");
    if (c.at_open) {
      ASSERT_FALSE(doc.has_value());
      EXPECT_TRUE(is_object_number_beyond(doc.error()));
      EXPECT_EQ(doc.error().root_message(), refusal);
      continue;
    }
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    EXPECT_EQ(*doc->get_object(Id{5, 0})->as_string_bytes(), "five");
    Result<Object> font = doc->get_object(Id{4, 0});
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error().root_message(), refusal);
    Result<Object> five = doc->get_object(Id{5, 0});
    ASSERT_FALSE(five.has_value());
    EXPECT_EQ(five.error().root_message(), refusal);
  }
}

// A reference beyond 32 bits names no object this program keeps: it reads
// as null with a warning, and never as object 4294967295 (here the page's
// own font), nor as any other.
TEST(OutOfRangeIds, ReferencesBeyond32BitsReadAsNull) {
  OutOfRangeFile file("%PDF-1.4\n", "4294967295 0");
  PdfBuilder& b = file.b;
  b.object(6, "[4294967296 0 R 8589934591 0 R 4294967295 0 R]");
  const std::uint64_t xref = b.size();
  char font_line[32];
  std::snprintf(font_line, sizeof font_line, "%010llu 00000 n\r\n",
                static_cast<unsigned long long>(file.font_at));
  b.raw("xref\n0 4\n" + b.line(0) + b.line(1) + b.line(2) + b.line(3) + "5 2\n" + b.line(5) +
        b.line(6) + "4294967295 1\n" + font_line);
  b.trailer("<< /Size 7 /Root 1 0 R >>", xref);
  logging::CaptureSink sink(logging::Level::Warn);
  Document doc = open_in_memory(b.data());
  EXPECT_EQ(base_font(doc, Id{4294967295u, 0}), "/Helvetica");
  Result<Object> refs = doc.get_object(Id{6, 0});
  ASSERT_TRUE(refs.has_value()) << refs.error().render();
  EXPECT_EQ(refs->fmt_display(), "[null\nnull\n4294967295 0 R]");
  const std::vector<std::string> warned = sink.messages(logging::Level::Warn);
  ASSERT_EQ(warned.size(), 2u) << ::testing::PrintToString(warned);
  EXPECT_NE(warned[0].find("the reference 4294967296 0 R names an object beyond 4294967295, the "
                           "highest number this program reads of object 6 0 R; it reads as null"),
            std::string::npos)
      << warned[0];
  EXPECT_NE(warned[1].find("the reference 8589934591 0 R"), std::string::npos) << warned[1];
}

// A generation beyond 65535, in a table or a stream, makes the entry
// unreadable: the file is scanned, and the object found there is taken as
// generation 65535, as the reference to it reads, however many digits the
// generation has (a rebuild that passed over "7 4294967296 obj" lost the
// object). A save then writes every object again under the generation it
// reads as, so that the object and its reference agree, and readers read
// the font with the page.
TEST(OutOfRangeIds, GenerationsBeyond16BitsAreWrittenConsistently) {
  struct Case {
    std::string form;
    std::string generation;
  };
  const Case cases[] = {
      {"table", "65536"},
      {"table of short lines", "65536"},
      {"table of short lines", "4294967296"},
      {"stream", "65536"},
      {"stream", "4294967296"},
      {"scan", "65536"},
      {"scan", "4294967296"},
      {"scan", "18446744073709551617"},
  };
  for (const Case& c : cases) {
    const std::string& form = c.form;
    SCOPED_TRACE(form + " " + c.generation);
    const bool table = form.starts_with("table");
    OutOfRangeFile file(table ? "%PDF-1.4\n" : "%PDF-1.5\n", "7 " + c.generation);
    PdfBuilder& b = file.b;
    const std::uint64_t xref = b.size();
    if (table) {
      char offset[16];
      std::snprintf(offset, sizeof offset, "%010llu", static_cast<unsigned long long>(file.font_at));
      const std::string line = std::string(offset) + " " + c.generation + " n\r\n";
      std::string lines =
          b.line(0) + b.line(1) + b.line(2) + b.line(3) + b.line(4) + b.line(5) + b.line(6) + line;
      // Lines of 19 bytes are read line by line.
      if (form != "table") std::erase(lines, '\r');
      b.raw("xref\n0 8\n" + lines);
      b.trailer("<< /Size 8 /Root 1 0 R >>", xref);
    } else if (form == "stream") {
      // Rows of /W [1 4 5]: a generation field of five bytes.
      auto row = [](std::uint64_t offset, std::uint64_t generation) {
        std::string r = PdfBuilder::row(1, offset, 0).substr(0, 5);
        for (int shift : {32, 24, 16, 8, 0}) r += static_cast<char>((generation >> shift) & 0xFF);
        return r;
      };
      std::string rows = PdfBuilder::row(0, 0, 0).substr(0, 5) + std::string("\0\0\0\xff\xff", 5);
      for (std::uint32_t n : {1u, 2u, 3u, 5u}) rows += row(b.offset_of(n), 0);
      rows += row(file.font_at, std::stoull(c.generation)) + row(xref, 0);
      b.stream(8, "/Type /XRef /W [1 4 5] /Size 9 /Root 1 0 R /Index [0 4 5 1 7 2]", rows);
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
    std::string label = form + "_" + c.generation;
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
