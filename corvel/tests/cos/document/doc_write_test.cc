#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "cos/write/update_writer.h"
#include "cos/syntax/parser.h"
#include "support/qpdf_json.h"
#include "support/read_file.h"
#include "support/save_docs.h"
#include "support/save_fakes.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using testing::read_file;

using testing::kMinorVersions;
using testing::name;
using testing::num;
using testing::one_page_document;
using testing::refer_from_catalog;

std::string serialize(Document doc) {
  Result<std::string> bytes = Document::serialize(std::move(doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  return bytes.value_or(std::string());
}

Document reopen(const std::string& bytes) {
  Result<Document> doc = Document::from_reader(std::make_unique<MemoryReadWriteSeek>(bytes), "mem");
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(doc).value();
}

std::filesystem::path write_file(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& bytes) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
  return dir / name;
}

// Compares with a file of the test data; CORVEL_REGENERATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& bytes, const std::string& file) {
  const std::filesystem::path path =
      std::filesystem::path(corvel::testing::project_path("corvel/tests/data")) / "save" / file;
  if (std::getenv("CORVEL_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  EXPECT_EQ(bytes, read_file(path)) << file;
}

void expect_qpdf_clean(const std::string& bytes, const std::string& label) {
  const auto dir = testing::fresh_dir("qpdf_" + label);
  const auto file = write_file(dir, label + ".pdf", bytes);
  const testing::ToolRun check = testing::qpdf_check(file);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

// The cross-reference entries as qpdf --show-xref lists them.
std::string show_xref(const std::string& bytes, const std::string& label) {
  const auto file = write_file(testing::fresh_dir(label), label + ".pdf", bytes);
  const testing::ToolRun shown = testing::run_tool("qpdf --show-xref " + testing::quoted(file));
  EXPECT_EQ(shown.status, 0) << shown.output;
  return shown.output;
}

// `extra` numbers that the catalog refers to: objects that may go into
// object streams.
Document with_mergeable(std::uint8_t minor, int extra) {
  Document doc = one_page_document(minor);
  std::vector<Id> ids;
  for (int i = 0; i < extra; ++i) ids.push_back(doc.add_object(Object::number(i)));
  refer_from_catalog(doc, ids);
  return doc;
}

TEST(WriteChanges, NewDocumentClassicTableGolden) {
  const std::string bytes = serialize(one_page_document(4));
  EXPECT_EQ(bytes.rfind("%PDF-1.4\n", 0), 0u) << "nothing before the header";
  expect_golden(bytes, "new-classic.pdf");
  expect_qpdf_clean(bytes, "new_classic");
}

TEST(WriteChanges, NewDocumentXrefStreamGolden) {
  const std::string bytes = serialize(with_mergeable(7, 2));
  EXPECT_EQ(bytes.rfind("%PDF-1.7\n", 0), 0u);
  expect_golden(bytes, "new-xrefstream.pdf");
  expect_qpdf_clean(bytes, "new_xrefstream");
  Document doc = reopen(bytes);
  EXPECT_EQ(doc.lookup_xref(0, 65535), XrefEntry(XrefFree{}));
  // A whole new file packs its catalog and page tree with the rest; only
  // streams stand outside.
  EXPECT_EQ(doc.lookup_xref(1, 0), XrefEntry(XrefCompressed{6, 0}));
  EXPECT_EQ(doc.lookup_xref(3, 0), XrefEntry(XrefCompressed{6, 2}));
  EXPECT_EQ(doc.lookup_xref(4, 0), XrefEntry(XrefCompressed{6, 3}));
  EXPECT_EQ(doc.lookup_xref(5, 0), XrefEntry(XrefCompressed{6, 4}));
  EXPECT_TRUE(std::holds_alternative<XrefOffset>(doc.lookup_xref(7, 0)));
}

TEST(WriteChanges, SmallUpdatesGoldenInBothForms) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = reopen(serialize(with_mergeable(minor, 1)));
    doc.set_object(Id{3, 0}, Dictionary{{Name("Type"), name("Page")},
                                        {Name("Parent"), Object(Id{2, 0})},
                                        {Name("MediaBox"),
                                         Object(Array{num(0), num(0), num(300), num(300)})}});
    doc.set_object(Id{4, 0}, Object::number(42));
    const std::string bytes = serialize(std::move(doc));
    expect_golden(bytes, minor == 4 ? "update-classic.pdf" : "update-xrefstream.pdf");
    expect_qpdf_clean(bytes, "update_" + std::to_string(minor));
    Document back = reopen(bytes);
    EXPECT_EQ(back.get_object(Id{4, 0}).value(), Object::number(42));

    // qpdf finds the new entries where the update put them: the page written
    // directly, the number packed into the update's object stream (7) in the
    // stream form, and the update's own cross-reference stream (8).
    const std::string shown = show_xref(bytes, "update_xref_" + std::to_string(minor));
    auto offset_of = [&](std::uint32_t n) {
      return std::to_string(n) + "/0: uncompressed; offset = " +
             std::to_string(bytes.rfind(std::to_string(n) + " 0 obj"));
    };
    std::vector<std::string> expected{offset_of(3)};
    if (minor == 4) {
      expected.push_back(offset_of(4));
    } else {
      expected.push_back("4/0: compressed; stream = 7, index = 0");
      expected.push_back(offset_of(7));
      expected.push_back(offset_of(8));
    }
    for (const std::string& line : expected) {
      EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << "\n" << shown;
    }
  }
}

// A new file packs its catalog and page tree (objects 1 to 3) too.
TEST(WriteChanges, ObjectStreamsHoldAtMostTwentyObjects) {
  struct Case {
    int mergeable;
    std::size_t streams;
  };
  for (const Case& c : {Case{17, 1}, Case{18, 2}, Case{42, 3}}) {
    SCOPED_TRACE(c.mergeable);
    const std::string bytes = serialize(with_mergeable(7, c.mergeable));
    Document doc = reopen(bytes);
    std::set<std::uint32_t> streams;
    for (std::uint32_t n = 1; n < 4 + static_cast<std::uint32_t>(c.mergeable); ++n) {
      const XrefEntry found = doc.lookup_xref(n, 0);
      const auto* entry = std::get_if<XrefCompressed>(&found);
      ASSERT_NE(entry, nullptr) << n;
      EXPECT_EQ(entry->index, (n - 1) % 20);
      streams.insert(entry->stream);
      if (n >= 4) {
        EXPECT_EQ(doc.get_object(Id{n, 0}).value(), Object::number(n - 4));
      }
    }
    EXPECT_EQ(streams.size(), c.streams);
    expect_qpdf_clean(bytes, "objstm_" + std::to_string(c.mergeable));
  }
}

TEST(WriteChanges, OtherGenerationsAreNeverPacked) {
  Document doc = one_page_document(7);
  doc.set_object(Id{4, 1}, Object::number(7));
  refer_from_catalog(doc, {Id{4, 1}});
  Document back = reopen(serialize(std::move(doc)));
  const XrefEntry found = back.lookup_xref(4, 1);
  const auto* entry = std::get_if<XrefOffset>(&found);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->generation, 1);
  EXPECT_EQ(back.get_object(Id{4, 1}).value(), Object::number(7));
}

TEST(WriteChanges, UpdateWithoutChangesStaysReadable) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    const std::string first = serialize(one_page_document(minor));
    Document doc = reopen(first);
    const std::uint32_t next = doc.next_object_number();
    const std::string bytes = serialize(std::move(doc));
    if (minor == 4) {
      EXPECT_NE(bytes.find("xref\n0 1\n0000000000 65535 f \ntrailer", first.size()),
                std::string::npos);
    }
    Document back = reopen(bytes);
    EXPECT_EQ(back.next_object_number(), minor == 4 ? next : next + 1) << "the stream's own number";
    EXPECT_EQ(back.get_object(Id{3, 0}).value().as_dictionary()->get("Type")->as_name()->as_bytes(),
              "Page");
    expect_qpdf_clean(bytes, "unchanged_" + std::to_string(minor));
  }
}

TEST(WriteChanges, WrittenObjectsReadBackAfterTheCacheLetsGo) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    const auto dir = testing::fresh_dir("readback_" + std::to_string(minor));
    const auto path = write_file(dir, "in.pdf", serialize(with_mergeable(minor, 2)));
    Result<Document> opened = Document::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().render();
    Document& doc = *opened;
    doc.set_object(Id{4, 0}, Object::number(100));  // stays live
    doc.set_object(Id{5, 0}, Object::number(200));
    doc.set_object(Id{6, 0}, Object::number(300));  // a new number
    doc.mark_cache_unused();
    (void)doc.get_object(Id{4, 0});
    doc.trim_cache();  // 5 and 6 are now held as bytes only
    ASSERT_TRUE(doc.save_changes("\n", testing::fixed_name("abcdefghij")).has_value());
    doc.mark_cache_unused();
    doc.trim_cache();  // everything written is clean now, and dropped
    EXPECT_EQ(doc.get_object(Id{4, 0}).value(), Object::number(100));
    EXPECT_EQ(doc.get_object(Id{5, 0}).value(), Object::number(200));
    EXPECT_EQ(doc.get_object(Id{6, 0}).value(), Object::number(300));
  }
}

// Integers beyond 32 bits that real files hold (a /Length1, a /Count, odd
// values) are written back as the integers they were read as, in an
// update and in a whole new file, in both forms: qpdf reads the same
// values, up to ±2^53, the integers a 64-bit float holds exactly. Reals
// stay reals whatever their size, the largest float (an image's /Decode)
// and a whole real among them.
TEST(WriteChanges, LargeIntegersReadFromAFileAreWrittenBackAsRead) {
  const std::string values = "[163312838540 2147483649 -1000000000000 9999999999 "
                             "9007199254740992 -9007199254740992 2147483647.5 "
                             "340282346600000016151267322115014000640.000000 "
                             "-340282346600000016151267322115014000640.000000 612.0 1e300]";
  const std::vector<double> expected = {
      163312838540.0,      2147483649.0,  -1000000000000.0, 9999999999.0, 9007199254740992.0,
      -9007199254740992.0, 2147483647.5,  3.402823466e38,   -3.402823466e38, 612.0, 1e300};
  const std::size_t integers = 6;
  // qpdf's values of object 4 of the file.
  auto expect_values = [&](const std::string& bytes, const std::string& label) {
    const auto file = write_file(testing::fresh_dir(label), "l.pdf", bytes);
    const testing::ToolRun check = testing::qpdf_check(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const nlohmann::json array = testing::QpdfJson(file).object("4 0 R");
    ASSERT_EQ(array.size(), expected.size()) << array.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(array[i].is_number_integer(), i < integers) << array[i].dump();
      EXPECT_EQ(array[i].get<double>(), expected[i]);
    }
  };
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = one_page_document(minor);
    doc.set_object(Id{4, 0}, parse_object_from_bytes(values));
    refer_from_catalog(doc, {Id{4, 0}});
    const std::string whole = serialize(std::move(doc));
    expect_values(whole, "large_whole_" + std::to_string(minor));
    // Read back from the file and written again in an update.
    Document read = reopen(whole);
    Object array = *read.get_object(Id{4, 0});
    read.set_object(Id{4, 0}, Object());
    read.set_object(Id{4, 0}, std::move(array));
    expect_values(serialize(std::move(read)), "large_update_" + std::to_string(minor));
  }
}

// Numbers the program computes, of any size, are written so that readers
// read the same value: whole ones within ±2^53 as integers, the others as
// reals with a point, in a whole new file and in an update, live or held as
// bytes when the cache lets go (the bytes are read again before writing).
TEST(WriteChanges, ComputedNumbersAreWrittenAndReadBackTheSame) {
  const double exact = 9007199254740992.0;  // 2^53
  const std::vector<std::pair<double, bool>> values = {
      {0.5, false},         {exact, true},           {-exact, true},
      {exact + 2, false},   {-exact - 2, false},     {1e17, false},
      {-1e17, false},       {1e30, false},           {3.4e38, false},
      {1e-7, false},        {1.7976931348623157e308, false},
  };
  auto computed = [&values] {
    Array array;
    for (const auto& [value, integer] : values) array.push(num(value));
    return Object(std::move(array));
  };
  auto expect_values = [&](const std::string& bytes, const std::string& label) {
    const auto file = write_file(testing::fresh_dir(label), "c.pdf", bytes);
    const testing::ToolRun check = testing::qpdf_check(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const nlohmann::json array = testing::QpdfJson(file).object("4 0 R");
    ASSERT_EQ(array.size(), values.size()) << array.dump();
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(array[i].is_number_integer(), values[i].second) << array[i].dump();
      EXPECT_EQ(array[i].get<double>(), values[i].first) << array[i].dump();
    }
  };
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = one_page_document(minor);
    doc.set_object(Id{4, 0}, computed());
    refer_from_catalog(doc, {Id{4, 0}});
    const std::string whole = serialize(std::move(doc));
    expect_values(whole, "computed_whole_" + std::to_string(minor));
    for (bool trimmed : {false, true}) {
      Document read = reopen(whole);
      read.set_object(Id{4, 0}, computed());
      if (trimmed) {
        read.mark_cache_unused();
        read.trim_cache();
      }
      expect_values(serialize(std::move(read)), "computed_update_" + std::to_string(minor) +
                                                    (trimmed ? "_trimmed" : ""));
    }
  }
}

// What no reader reads back as written is refused before a byte is
// written: a number that is not finite, or an integer token beyond ±2^53,
// which would be written as another (decided from what was read, not from
// the float); the integer also when the object is held as bytes.
TEST(WriteChanges, NumbersReadersCannotReadBackAreRefused) {
  struct Case {
    Object object;
    std::string message;
  };
  const std::string beyond = ", an integer beyond the ±9007199254740992 that is written back as read";
  const Case cases[] = {
      {parse_object_from_bytes("[0 0 1000000000000000000000000000000 3]"),
       "the number 1000000000000000000000000000000" + beyond},
      {parse_object_from_bytes("<</X[-9007199254740994]>>"),
       "the number -9007199254740994" + beyond},
      // Read as 2^53 + 4: written, it would be another integer.
      {parse_object_from_bytes("[9007199254740995]"), "the number 9007199254740996" + beyond},
      {Object::from_stream(Stream{Dictionary{{Name("BBox"), Object(Array{num(NAN)})}},
                                  StreamSource::in_memory("x")}),
       "the number NaN, which no PDF reader reads"},
      {Object(Array{num(-INFINITY)}), "the number -inf, which no PDF reader reads"},
      // Read as the integer just past 2^53, which the float rounds to 2^53.
      {parse_object_from_bytes("<</CropBox[0 0 612 9007199254740993]>>"),
       "the number 9007199254740993" + beyond},
      {parse_object_from_bytes("[-9007199254740993]"), "the number -9007199254740993" + beyond},
  };
  for (bool trimmed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      // Held as bytes, NaN and the infinities are already written as 0.
      if (trimmed && c.message.find("which no PDF reader") != std::string::npos) continue;
      Document doc = reopen(serialize(one_page_document(7)));
      const Id id = doc.add_object(c.object);
      if (trimmed) {
        doc.mark_cache_unused();
        doc.trim_cache();
      }
      Result<std::string> bytes = Document::serialize(std::move(doc));
      ASSERT_FALSE(bytes.has_value());
      EXPECT_EQ(bytes.error().render(),
                "object " + id.to_string() + " holds " + c.message + "; it is not written");
    }
  }
}

TEST(WriteChanges, SameInputsGiveSameBytesAndNewVersionsNewIds) {
  EXPECT_EQ(serialize(with_mergeable(7, 3)), serialize(with_mergeable(7, 3)));
  EXPECT_EQ(serialize(one_page_document(4)), serialize(one_page_document(4)));
  EXPECT_NE(serialize(one_page_document(4, 200)), serialize(one_page_document(4, 201)));

  Document doc = reopen(serialize(one_page_document(4)));
  const Object first_id = *doc.trailer().get("ID");
  doc.set_object(Id{4, 0}, Object::number(1));
  Document back = reopen(serialize(std::move(doc)));
  const Array& ids = *back.trailer().get("ID")->as_array();
  EXPECT_EQ(ids[0], (*first_id.as_array())[0]);
  EXPECT_NE(ids[1], (*first_id.as_array())[1]);
}

// A trailer taken over from a cross-reference stream still holds that
// stream's keys; a predictor left in /DecodeParms would garble the new rows.
TEST(WriteChanges, DropsXRefStmAndStreamKeysFromTheTrailer) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = one_page_document(minor);
    Dictionary trailer = doc.trailer();
    trailer.set("XRefStm", num(123));
    trailer.set("W", Object(Array{num(1), num(3), num(1)}));
    trailer.set("Index", Object(Array{num(0), num(1)}));
    trailer.set("DecodeParms", Dictionary{{Name("Columns"), num(5)}, {Name("Predictor"), num(12)}});
    doc.set_trailer(trailer);
    const std::string bytes = serialize(std::move(doc));
    EXPECT_EQ(bytes.find("XRefStm"), std::string::npos);
    EXPECT_EQ(bytes.find("DecodeParms"), std::string::npos);
    EXPECT_EQ(bytes.find("/W[1 3 1]"), std::string::npos);
    EXPECT_EQ(bytes.find("/Index[0 1]"), std::string::npos);
    expect_qpdf_clean(bytes, "stream_keys_" + std::to_string(minor));
    Document back = reopen(bytes);
    EXPECT_FALSE(back.trailer().contains("DecodeParms"));
    EXPECT_EQ(back.get_object(Id{3, 0}).value().as_dictionary()->get("Type")->as_name()->as_bytes(),
              "Page");
  }
}

TEST(WriteChanges, FailedWriteCommitsNothing) {
  Document doc = reopen(serialize(one_page_document(7)));
  doc.set_object(Id{2, 0}, Object::number(5));
  const std::uint64_t startxref = doc.startxref();
  testing::FailingSink sink(10);
  UpdateWriter writer(sink, 1000);
  EXPECT_FALSE(doc.write_changes(writer).has_value());
  EXPECT_EQ(doc.startxref(), startxref);
  EXPECT_TRUE(doc.is_modified());
  EXPECT_EQ(doc.get_object(Id{2, 0}).value(), Object::number(5));
}

// A write that breaks off anywhere, from its first byte to its last, leaves
// the document as it was: the trailer keeps /XRefStm and gets no new /ID,
// the numbers the update's own streams would have taken are free, and the
// same document can then be written whole.
TEST(WriteChanges, FailedWriteLeavesTrailerAndNumbering) {
  for (const std::uint8_t minor : {std::uint8_t{4}, std::uint8_t{7}}) {
    SCOPED_TRACE(int(minor));
    const std::string base = serialize(with_mergeable(minor, 1));
    auto changed = [&] {
      Document doc = reopen(base);
      Dictionary trailer = doc.trailer();
      trailer.set("XRefStm", num(123));
      doc.set_trailer(trailer);
      doc.set_object(Id{3, 0},
                     Dictionary{{Name("Type"), name("Page")}, {Name("Parent"), Object(Id{2, 0})}});
      for (int i = 0; i < 21; ++i) doc.add_object(num(i));  // two object streams
      return doc;
    };
    std::string whole;
    {
      Document doc = changed();
      StringSink sink(whole);
      UpdateWriter writer(sink, base.size() + 1, 0);
      ASSERT_TRUE(doc.write_changes(writer).has_value());
    }
    for (std::size_t limit : {std::size_t{0}, whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(limit);
      Document doc = changed();
      const Dictionary trailer = doc.trailer();
      const std::uint32_t next = doc.next_object_number();
      const std::uint64_t startxref = doc.startxref();
      testing::FailingSink sink(limit);
      UpdateWriter writer(sink, base.size() + 1, 0);
      ASSERT_FALSE(doc.write_changes(writer).has_value());
      EXPECT_EQ(Object(doc.trailer()).fmt_display(), Object(trailer).fmt_display());
      EXPECT_EQ(doc.next_object_number(), next);
      EXPECT_EQ(doc.startxref(), startxref);
      EXPECT_TRUE(doc.is_modified());

      std::string again;
      StringSink retry(again);
      UpdateWriter rewriter(retry, base.size() + 1, 0);
      ASSERT_TRUE(doc.write_changes(rewriter).has_value());
      EXPECT_EQ(again, whole) << "the failed attempt used up no number";
    }
    expect_qpdf_clean(base + "\n" + whole, "after_failure_" + std::to_string(minor));
  }
}

// An update that starts 10^10 bytes into its file: a classic table line has
// no room for such an offset, a cross-reference stream widens its field.
TEST(WriteChanges, OffsetsBeyondTenDigits) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = reopen(serialize(one_page_document(minor)));
    const Id added = doc.add_object(Object::number(1));
    const std::uint64_t startxref = doc.startxref();
    std::string out;
    StringSink sink(out);
    UpdateWriter writer(sink, 10'000'000'000ULL, 0);
    Result<void> written = doc.write_changes(writer);
    if (minor == 4) {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().render(),
                "offset 10000000000 of object " + std::to_string(added.index) +
                    " does not fit a cross-reference table");
      EXPECT_EQ(out.find("xref"), std::string::npos) << "no table line is written";
      EXPECT_EQ(doc.startxref(), startxref);
    } else {
      ASSERT_TRUE(written.has_value()) << written.error().render();
      EXPECT_NE(out.find("/W[1 5 0]"), std::string::npos) << out;
      // The cross-reference stream took the last number.
      EXPECT_EQ(doc.startxref(),
                10'000'000'000ULL +
                    out.rfind(std::to_string(doc.next_object_number() - 1) + " 0 obj"));
    }
  }
}

// Readers read object numbers and /Size as signed 32-bit integers: no
// saved file holds a number beyond 2147483646 or a /Size beyond
// 2147483647, the update's own streams included. A save that would need
// one fails before any byte, naming the file.
TEST(WriteChanges, ObjectNumbersNearTheLimit) {
  constexpr std::uint32_t kHighest = 2147483646u;
  const std::string refused =
      "saving it needs object numbers beyond 2147483646, the highest that PDF readers read (its "
      "objects go up to ";
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document full = one_page_document(minor);
    full.set_object(Id{kHighest + 1, 0}, Object::number(1));
    refer_from_catalog(full, {Id{kHighest + 1, 0}});
    std::string out;
    StringSink sink(out);
    UpdateWriter writer(sink, 0, 0);
    Result<void> written = full.write_changes(writer);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().render(), refused + "2147483647); it is not written");
    EXPECT_EQ(out, "");

    // Room for exactly what the file needs: in the stream form an object
    // stream and the cross-reference stream.
    Document near = one_page_document(minor);
    const std::uint32_t last_object = minor == 4 ? kHighest : kHighest - 2;
    near.set_object(Id{last_object, 0}, Object::number(2));
    refer_from_catalog(near, {Id{last_object, 0}});
    const std::string bytes = serialize(std::move(near));
    expect_qpdf_clean(bytes, "near_limit_" + std::to_string(minor));
    Document back = reopen(bytes);
    EXPECT_EQ(back.get_object(Id{last_object, 0}).value(), Object::number(2));
    EXPECT_EQ(back.next_object_number(), kHighest + 1);

    // An update of that file: a table lists the changed object alone, a
    // cross-reference stream would need a number of its own.
    back.set_object(Id{last_object, 0}, Object::number(3));
    Result<std::string> updated = Document::serialize(std::move(back));
    if (minor == 4) {
      ASSERT_TRUE(updated.has_value()) << updated.error().render();
      expect_qpdf_clean(*updated, "near_limit_update");
    } else {
      ASSERT_FALSE(updated.has_value());
      EXPECT_EQ(updated.error().render(),
                "mem: " + refused + "2147483646); it is not written");
    }
  }
}

TEST(WriteChanges, QpdfShowsTheNewEntries) {
  Document doc = reopen(serialize(one_page_document(4)));
  doc.set_object(Id{2, 0}, Dictionary{{Name("Type"), name("Pages")},
                                      {Name("Kids"), Object(Array{Object(Id{3, 0})})},
                                      {Name("Count"), num(1)},
                                      {Name("Rotate"), num(90)}});
  const std::string bytes = serialize(std::move(doc));
  const auto dir = testing::fresh_dir("show_xref");
  const auto file = write_file(dir, "u.pdf", bytes);
  const testing::ToolRun shown = testing::run_tool("qpdf --show-xref " + testing::quoted(file));
  ASSERT_EQ(shown.status, 0) << shown.output;
  const std::size_t at = bytes.rfind("2 0 obj");
  EXPECT_NE(shown.output.find("2/0: uncompressed; offset = " + std::to_string(at)),
            std::string::npos)
      << shown.output;
}

// A whole new file whose numbering was carried over from a larger source
// (a copy of the objects of another file) says /Size one past the highest
// object it defines, in both forms, and qpdf checks it clean.
TEST(WriteChanges, NewFileSizeIsOnePastItsHighestObject) {
  struct Case {
    std::uint8_t minor;
    // objects 1 to 3, and in the stream form the object stream 4 that
    // holds them and the cross-reference stream 5
    double size;
  };
  for (const Case& c : {Case{4, 4}, Case{5, 6}}) {
    SCOPED_TRACE(int(c.minor));
    Document doc = one_page_document(c.minor);
    doc.set_next_object_number(209);
    const std::string bytes = serialize(std::move(doc));
    Document back = reopen(bytes);
    EXPECT_EQ(back.trailer().get("Size")->as_number(), c.size);
    const auto file = write_file(testing::fresh_dir("new_file_size"), "n.pdf", bytes);
    const testing::ToolRun check = testing::qpdf_check(file);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// A file whose cross-reference data had to be rebuilt is written again
// whole, in one section without /Prev: its /Size is one past the highest
// object that section lists, not the /Size the damaged file declared. The
// table's entries all point at byte 3; with no table at all the update
// takes the stream form.
TEST(WriteChanges, RebuiltFileSizeIsOnePastItsHighestObject) {
  struct Case {
    const char* label;
    bool table;
    double size;  // objects 1 to 4, and in the stream form the cross-reference stream
  };
  for (const Case& c : {Case{"table", true, 5}, Case{"stream", false, 6}}) {
    SCOPED_TRACE(c.label);
    std::string pdf = c.table ? "%PDF-1.4\n" : "%PDF-1.5\n";
    pdf += "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
           "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
           "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 500]/Contents 4 0 R>>\nendobj\n"
           "4 0 obj\n<</Length 13>>\nstream\n0 0 m 9 9 l S\nendstream\nendobj\n";
    const std::size_t xref = c.table ? pdf.size() : 99999;
    if (c.table) {
      pdf += "xref\n0 7\n0000000000 65535 f \n";
      for (int i = 0; i < 4; ++i) pdf += "0000000003 00000 n \n";
      pdf += "0000000000 00001 f \n0000000000 00001 f \n";
    }
    pdf += "trailer\n<</Size 7/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Document doc = reopen(pdf);
    ASSERT_TRUE(doc.xref_rebuilt());
    const std::string bytes = serialize(std::move(doc));
    expect_qpdf_clean(bytes, std::string("rebuilt_size_") + c.label);
    Document back = reopen(bytes);
    EXPECT_FALSE(back.trailer().contains("Prev"));
    EXPECT_EQ(back.trailer().get("Size")->as_number(), c.size);
  }
}

// A new file leaves out what its trailer does not reach (a page that was
// replaced, an object nothing refers to any more, also one held as bytes
// after a trim), in both forms; an update after a source's bytes writes
// every change, reachable or not.
TEST(WriteChanges, NewFileHoldsOnlyWhatItsTrailerReaches) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    Document doc = one_page_document(minor);
    const Id orphan = doc.add_object(Dictionary{{Name("Type"), name("Page")}});
    const Id kept = doc.add_object(Object::number(42));
    const Id through_kept = doc.add_object(Object::number(43));
    const Id holder = doc.add_object(Array{Object(through_kept)});
    refer_from_catalog(doc, {kept, holder});
    doc.mark_cache_unused();
    doc.trim_cache();  // everything is held as bytes now
    Document back = reopen(serialize(std::move(doc)));
    EXPECT_TRUE(std::holds_alternative<XrefMissing>(back.lookup_xref(orphan.index, 0)));
    EXPECT_EQ(back.get_object(kept).value(), Object::number(42));
    EXPECT_EQ(back.get_object(through_kept).value(), Object::number(43));
    EXPECT_EQ(back.get_object(Id{3, 0}).value().as_dictionary()->get("Type")->as_name()->as_bytes(),
              "Page");

    const Id unreferenced = back.add_object(Object::number(7));
    const std::string updated = serialize(std::move(back));
    expect_qpdf_clean(updated, "reachable_" + std::to_string(minor));
    EXPECT_EQ(reopen(updated).get_object(unreferenced).value(), Object::number(7));
  }
}

}  // namespace
}  // namespace corvel::cos
