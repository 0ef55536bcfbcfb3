// The repairs a document's reading needs are counted in its tally, the same
// whether a log is kept or not, each once: an object read again after a
// cache sweep, or a file opened again with the same tally, adds nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "logging/log.h"
#include "logging/repair_tally.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

constexpr std::string_view kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kPages = "<< /Type /Pages /Kids [] /Count 0 >>";
constexpr std::string_view kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
// A stray "]" in a dictionary: an unknown token read as null, then a key
// that is not a name.
constexpr std::string_view kDamagedFont = "<< /Type /Font ] /Subtype /Type1 /BaseFont /Courier >>";

// Catalog, page tree, the object `third` and a stream whose /Length is
// `length` (its data have 11 bytes); with `entry_off`, the entry of object
// 3 points at object 2.
std::string file_with(std::string_view third, std::string_view length = "11",
                      std::string_view header = "%PDF-1.4\n", bool entry_off = false) {
  PdfBuilder b(header);
  b.object(1, kCatalog);
  b.object(2, kPages);
  b.object(3, third);
  b.object(4, "<< /Length " + std::string(length) + " >>\nstream\nhello world\nendstream");
  const auto xref = b.size();
  b.raw("xref\n0 5\n" + b.line(0) + b.line(1) + b.line(2) + b.line(entry_off ? 2 : 3) + b.line(4));
  b.trailer("<< /Size 5 /Root 1 0 R >>", xref);
  return b.data();
}

// Catalog, page tree, the object `third` and a stream whose /Length of 5
// fits but has no "endstream" after it anywhere: its data run into the
// "endobj" and the cross-reference table after them.
std::string file_with_stream_into_xref(std::string_view third) {
  PdfBuilder b;
  b.object(1, kCatalog);
  b.object(2, kPages);
  b.object(3, third);
  b.object(4, "<< /Length 5 >>\nstream\nhello world");
  const auto xref = b.size();
  b.raw("xref\n0 5\n" + b.line(0) + b.line(1) + b.line(2) + b.line(3) + b.line(4));
  b.trailer("<< /Size 5 /Root 1 0 R >>", xref);
  return b.data();
}

Result<Document> open_tallied(const std::string& data,
                            std::shared_ptr<logging::RepairTally> repairs = {}) {
  return Document::from_reader(std::make_unique<MemoryReadWriteSeek>(data), "test.pdf",
                               std::move(repairs));
}

// Opens the file, reads every listed object and decodes every stream, and
// returns the document's count of repairs.
std::uint64_t repairs_of_reading(const std::string& data) {
  auto doc = open_tallied(data);
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  if (!doc) return 0;
  for_each_listed_object(*doc, [&](Id id) {
    auto object = doc->get_object(id);
    if (object && object->as_stream() != nullptr) {
      auto decoded = doc->with_decoded_stream("test", *object->as_stream(),
                                              [](std::string_view) { return ok(); });
      EXPECT_TRUE(decoded.has_value()) << decoded.error().render();
    }
    return true;
  });
  return doc->repairs()->count();
}

// The count does not depend on the log: without one, with one that takes
// only errors and with one that takes everything; the log that takes
// warnings shows each counted repair (as often as it was met).
TEST(DocumentRepairCount, SameWithAndWithoutALog) {
  struct Case {
    const char* name;
    std::string data;
    std::uint64_t repairs;
  };
  const Case cases[] = {
      {"clean", file_with(kFont), 0},
      {"a version newer than the program knows", file_with(kFont, "11", "%PDF-2.1\n"), 0},
      {"a stray bracket", file_with(kDamagedFont), 2},
      {"a /Length that does not hold", file_with(kFont, "5"), 1},
      {"an entry that points at another object", file_with(kFont, "11", "%PDF-1.4\n", true), 1},
      {"a stream with no endstream after it", file_with_stream_into_xref(kFont), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(repairs_of_reading(c.data), c.repairs);
    {
      CaptureSink errors_only(Level::Error);
      EXPECT_EQ(repairs_of_reading(c.data), c.repairs);
    }
    CaptureSink log(Level::Trace);
    EXPECT_EQ(repairs_of_reading(c.data), c.repairs);
    std::set<std::string> shown;
    for (const logging::Record& r : log.records()) {
      const bool counted = r.level == Level::Warn || r.level == Level::Error;
      if (counted && r.message.find("not designed to work with PDF version") == std::string::npos) {
        shown.insert(r.target + " " + r.message);
      }
    }
    EXPECT_EQ(shown.size(), c.repairs);
  }
}

// An object read again after two cache sweeps dropped it logs its warnings
// again: it is still the same repair.
TEST(DocumentRepairCount, AnObjectReadAgainCountsOnce) {
  auto doc = open_tallied(file_with(kDamagedFont));
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  ASSERT_TRUE(doc->get_object(Id{3, 0}).has_value());
  EXPECT_EQ(doc->repairs()->count(), 2u);
  for (int sweep = 0; sweep < 2; ++sweep) {
    doc->mark_cache_unused();
    doc->trim_cache();
  }
  ASSERT_FALSE(doc->cache().contains(3));
  CaptureSink log(Level::Warn);
  ASSERT_TRUE(doc->get_object(Id{3, 0}).has_value());
  EXPECT_EQ(log.records().size(), 2u);
  EXPECT_EQ(doc->repairs()->count(), 2u);
}

// A file opened again with the tally of its first opening (as a step's
// second file named by two steps is): its repairs are counted once, and a
// new document built in memory has none to count.
TEST(DocumentRepairCount, AFileOpenedAgainSharesItsTally) {
  const std::string data = file_with(kDamagedFont);
  auto first = open_tallied(data);
  ASSERT_TRUE(first.has_value()) << first.error().render();
  ASSERT_TRUE(first->get_object(Id{3, 0}).has_value());
  auto second = open_tallied(data, first->repairs());
  ASSERT_TRUE(second.has_value()) << second.error().render();
  EXPECT_EQ(second->repairs(), first->repairs());
  ASSERT_TRUE(second->get_object(Id{3, 0}).has_value());
  EXPECT_EQ(first->repairs()->count(), 2u);
  EXPECT_EQ(Document::new_document(1, 7).repairs(), nullptr);
}

}  // namespace
}  // namespace corvel::cos
