#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "cos/write/update_writer.h"
#include "logging/log.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using testing::PdfBuilder;

// Replaces every "MISSING" of `text` with `number`.
std::string with_number(std::string text, std::uint32_t number) {
  constexpr std::string_view kMark = "MISSING";
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at)) {
    text.replace(at, kMark.size(), std::to_string(number));
  }
  return text;
}

// The first number after the file's own in missing_reference_file.
std::uint32_t missing_number(bool streams) { return streams ? 8 : 6; }

// A catalog (1), a page tree (2), a page (3) with `page` among its entries
// and a content stream showing `content` (4). Object 5 (`spare`) is read by
// nothing unless the page refers to it; in the stream form it lies in the
// object stream 6, and the cross-reference stream is 7. "MISSING" stands
// for the first number after the file's own.
std::string missing_reference_file(const std::string& page, const std::string& content,
                                   const std::string& spare, bool streams) {
  const std::uint32_t missing = missing_number(streams);
  PdfBuilder b(streams ? "%PDF-1.5\n" : "%PDF-1.4\n");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, with_number("<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page + " >>", missing));
  b.stream(4, "", with_number(content, missing));
  if (!streams) {
    b.object(5, with_number(spare, missing));
    const auto xref = b.xref_table();
    b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
    return b.data();
  }
  const std::string head = "5 0 ";
  b.stream(6, "/Type /ObjStm /N 1 /First " + std::to_string(head.size()),
           head + with_number(spare, missing));
  std::string rows = PdfBuilder::row(0, 0, 65535);
  for (std::uint32_t n = 1; n <= 4; ++n) rows += b.offset_row(n);
  rows += PdfBuilder::row(2, 6, 0) + b.offset_row(6);
  const std::uint64_t at = b.size();
  rows += PdfBuilder::row(1, at, 0);
  b.stream(7, "/Type /XRef /W [1 4 2] /Size 8 /Root 1 0 R", rows);
  b.finish(at);
  return b.data();
}

Document open_bytes(const std::string& bytes) {
  Result<Document> doc = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(bytes), "mem");
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(doc).value();
}

// A new object takes no number the file refers to, wherever the reference
// stands, and a reference far above the file's numbers does not push the
// numbers up to it. After a save (in the stream form, with the update's own
// streams) the missing object still reads as null.
TEST(ObjectNumbers, NewObjectsTakeNoNumberTheFileRefersTo) {
  struct Case {
    const char* label;
    std::string page = "";
    std::string content = "0 0 m";
    std::string spare = "<< /Spare true >>";
    std::uint32_t past_missing;  // how far above the missing number the first new one lies
    std::uint32_t at_least = 0;  // ... unless it lies at this one
  };
  const Case cases[] = {
      {.label = "in the page", .page = "/Annots [MISSING 0 R]", .past_missing = 1},
      {.label = "in an object nothing reads (packed in the stream form)",
       .spare = "[(x) MISSING 0 R]",
       .past_missing = 1},
      {.label = "a little further up",
       .page = "/Annots [2 0 R 9 0 R]",
       .past_missing = 0,
       .at_least = 10},
      {.label = "only in stream data", .content = "q MISSING 0 R Q", .past_missing = 0},
      {.label = "far above", .page = "/Annots [2147483646 0 R 100000 0 R]", .past_missing = 0},
  };
  for (bool streams : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (streams ? ", stream form" : ", table form"));
      const std::uint32_t missing = missing_number(streams);
      Document doc = open_bytes(missing_reference_file(c.page, c.content, c.spare, streams));
      const std::uint32_t expected = std::max(missing + c.past_missing, c.at_least);
      const Id added = doc.add_object(Object::number(42));
      EXPECT_EQ(added, (Id{expected, 0}));
      EXPECT_EQ(doc.reserve_object_number(), (Id{expected + 1, 0}));

      Result<std::string> saved = Document::serialize(std::move(doc));
      ASSERT_TRUE(saved.has_value()) << saved.error().render();
      Document back = open_bytes(*saved);
      EXPECT_EQ(back.get_object(added).value(), Object::number(42));
      if (expected != missing) {
        EXPECT_TRUE(back.get_object(Id{missing, 0}).value().is_null());
      }
      for (std::uint32_t far : {100000u, 2147483646u}) {
        EXPECT_TRUE(back.get_object(Id{far, 0}).value().is_null());
      }
      EXPECT_LT(back.trailer().get("Size")->as_number().value_or(0), 20);
    }
  }
}

// An update in the stream form takes numbers for its object and
// cross-reference streams even when no object is new.
TEST(ObjectNumbers, TheUpdatesOwnStreamsTakeNoNumberTheFileRefersTo) {
  const std::uint32_t missing = missing_number(true);
  Document doc = open_bytes(
      missing_reference_file("/Annots [MISSING 0 R]", "0 0 m", "<< /Spare true >>", true));
  doc.set_object(Id{5, 0}, Object::number(5));
  Result<std::string> saved = Document::serialize(std::move(doc));
  ASSERT_TRUE(saved.has_value()) << saved.error().render();
  Document back = open_bytes(*saved);
  EXPECT_EQ(back.get_object(Id{5, 0}).value(), Object::number(5));
  EXPECT_TRUE(back.get_object(Id{missing, 0}).value().is_null());
  EXPECT_EQ(back.next_object_number(), missing + 3) << "an object stream and the xref stream";
}

// A file in memory whose reads fail once `broken` is set.
class BreakingSource final : public ReadWriteSeek {
 public:
  BreakingSource(std::string data, const bool& broken) : inner_(std::move(data)), broken_(broken) {}
  Result<std::size_t> read(std::span<char> buf) override {
    if (broken_) return Error::io(ErrorKind::Other, "the disk failed");
    return inner_.read(buf);
  }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    return inner_.seek(from, offset);
  }
  Result<void> write(std::string_view bytes) override { return inner_.write(bytes); }
  Result<void> flush() override { return ok(); }
  Result<void> truncate(std::uint64_t length) override { return inner_.truncate(length); }
  bool wants_buffering() const override { return false; }

 private:
  MemoryReadWriteSeek inner_;
  const bool& broken_;
};

// Numbers handed out while the file could not be read for its references
// may be among them: the save says so instead of writing.
TEST(ObjectNumbers, AnUnreadableFileFailsTheSave) {
  logging::CaptureSink log;
  bool broken = false;
  Result<Document> doc = Document::from_reader(
      std::make_unique<BreakingSource>(
          missing_reference_file("", "0 0 m", "<< /Spare true >>", false), broken),
      "in.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  broken = true;
  doc->add_object(Object::number(1));
  std::string out;
  StringSink sink(out);
  UpdateWriter writer(sink, 0, 0);
  const Result<void> written = doc->write_changes(writer);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(),
            "reading the object numbers the file refers to, which no new object may take: the "
            "disk failed");
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace corvel::cos
