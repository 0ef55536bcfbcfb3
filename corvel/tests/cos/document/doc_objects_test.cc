#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "support/pdf_builder.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::PdfBuilder;

// A file whose cross-reference stream places members in object streams.
// `members` are (number, stream, index) rows; every other object written
// gets an offset row.
struct ObjStmFile {
  PdfBuilder b{"%PDF-1.5\n"};
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> members;
  std::string trailer_entries;  // more entries of the cross-reference stream

  // An object stream holding `objects` under the numbers of `header`, each
  // at its offset.
  void objstm(std::uint32_t number, std::vector<std::string> header,
              std::vector<std::string> objects, std::string_view extra = "") {
    std::string head, body;
    for (std::size_t k = 0; k < header.size(); ++k) {
      head += header[k] + " " + std::to_string(body.size()) + " ";
      if (k < objects.size()) body += objects[k] + " ";
    }
    for (std::size_t k = header.size(); k < objects.size(); ++k) body += objects[k] + " ";
    b.stream(number,
             "/Type /ObjStm /N " + std::to_string(header.size()) + " /First " +
                 std::to_string(head.size()) + " " + std::string(extra),
             head + body);
  }
  // Appends the cross-reference stream (object `size`) and the end.
  void finish(std::uint32_t size) {
    std::map<std::uint32_t, std::string> placed;
    for (const auto& [m, s, i] : members) placed[m] += PdfBuilder::row(2, s, i);
    std::string rows;
    for (std::uint32_t n = 0; n < size; ++n) {
      if (auto it = placed.find(n); it != placed.end()) {
        rows += it->second;
        continue;
      }
      rows += n == 0 ? PdfBuilder::row(0, 0, 65535) : PdfBuilder::row(1, b.offset_of(n), 0);
    }
    const auto at = b.size();
    b.stream(size,
             "/Type /XRef /W [1 4 2] /Size " + std::to_string(size + 1) + " /Index [0 " +
                 std::to_string(size) + "] " + trailer_entries,
             rows);
    b.finish(at);
  }
  Result<Document> open(std::uint32_t size) {
    finish(size);
    return b.open();
  }
};

// A file in memory that counts the bytes read from it.
class CountingSource final : public ReadWriteSeek {
 public:
  CountingSource(std::string data, std::uint64_t& bytes_read)
      : file_(std::move(data)), bytes_read_(bytes_read) {}
  Result<std::size_t> read(std::span<char> buf) override {
    auto n = file_.read(buf);
    if (n) bytes_read_ += *n;
    return n;
  }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    return file_.seek(from, offset);
  }
  Result<void> write(std::string_view bytes) override { return file_.write(bytes); }
  Result<void> flush() override { return ok(); }
  Result<void> truncate(std::uint64_t length) override { return file_.truncate(length); }
  bool wants_buffering() const override { return false; }

 private:
  MemoryReadWriteSeek file_;
  std::uint64_t& bytes_read_;
};

TEST(DocumentObjects, ReadsMembersOfAnObjectStream) {
  ObjStmFile f;
  f.objstm(1, {"2", "3"}, {"(two)", "<< /Three 3 >>"});
  f.members = {{2, 1, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "two");
  EXPECT_EQ(doc->cache().clean_count(), 2u);  // the stream and both members
  EXPECT_TRUE(doc->get_object(Id{3, 0})->as_dictionary()->contains("Three"));
}

// Cache sweeps between reads drop members not read yet; reading them later
// parses them from the data decoded the first time, so the stream's bytes
// are read once, whatever the order of reading.
TEST(DocumentObjects, ObjectStreamIsDecodedOncePerPass) {
  constexpr std::uint32_t kMembers = 10000;
  ObjStmFile f;
  std::vector<std::string> header, objects;
  for (std::uint32_t k = 0; k < kMembers; ++k) {
    header.push_back(std::to_string(k + 2));
    objects.push_back(k % 2 == 0 ? "(m" + std::to_string(k) + ")"
                                 : "<< /K " + std::to_string(k) + " /R 1 0 R >>");
    f.members.emplace_back(k + 2, 1, k);
  }
  f.objstm(1, header, objects);
  f.finish(kMembers + 2);
  std::uint64_t bytes_read = 0;
  auto doc = Document::from_reader(std::make_unique<CountingSource>(f.b.data(), bytes_read),
                                   "count.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const std::uint64_t file_size = f.b.size();
  // Forwards, then backwards from the end (outside the members cached by
  // the first decoding), sweeping the cache every 100 reads.
  std::vector<std::uint32_t> order;
  for (std::uint32_t k = 0; k < kMembers; k += 3) order.push_back(k);
  for (std::uint32_t k = kMembers; k-- > 0;) {
    if (k % 3 != 0) order.push_back(k);
  }
  std::size_t reads = 0;
  for (std::uint32_t k : order) {
    SCOPED_TRACE(k);
    auto object = doc->get_object(Id{k + 2, 0});
    ASSERT_TRUE(object.has_value()) << object.error().render();
    if (k % 2 == 0) {
      EXPECT_EQ(*object->as_string_bytes(), "m" + std::to_string(k));
    } else {
      ASSERT_NE(object->as_dictionary(), nullptr);
      EXPECT_EQ(object->as_dictionary()->get("K")->as_number(), static_cast<double>(k));
      EXPECT_EQ(*object->as_dictionary()->get("R"), Object(Id{1, 0}));
    }
    if (++reads % 100 == 0) {
      doc->trim_cache();
      doc->mark_cache_unused();
    }
  }
  // Opening reads the end of the file; the stream is read once.
  EXPECT_LT(bytes_read, 2 * file_size);
  EXPECT_LT(doc->cache().clean_count(), 5000u);
}

TEST(DocumentObjects, MembersOutOfPlaceAreNotCached) {
  ObjStmFile f;
  // The stream holds 5 where the cross-reference data expect 2.
  f.objstm(1, {"5", "3"}, {"(five)", "(three)"});
  f.members = {{2, 1, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  EXPECT_TRUE(doc->get_object(Id{2, 0})->is_null());
  EXPECT_TRUE(doc->get_object(Id{5, 0})->is_null());
  EXPECT_EQ(*doc->get_object(Id{3, 0})->as_string_bytes(), "three");
}

TEST(DocumentObjects, HeaderSizeMismatchKeepsWholePairs) {
  ObjStmFile f;
  // 7 items: a header of 4 numbers (2 pairs) and 3 objects.
  f.b.stream(1, "/Type /ObjStm /N 2 /First 12", "2 0 3 0 (a) (b) (c)");
  f.members = {{2, 1, 0}, {3, 1, 1}, {4, 1, 2}};
  auto doc = f.open(5);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "a");
  EXPECT_EQ(sink.messages(Level::Warn),
            std::vector<std::string>{"header size doesn't match object count in "
                                     "<</Type/ObjStm\n/First 12\n/Length 19\n/N 2>>\n"
                                     "stream\nyadayada\nendstream"});
  EXPECT_EQ(*doc->get_object(Id{3, 0})->as_string_bytes(), "b");
  EXPECT_TRUE(doc->get_object(Id{4, 0})->is_null());
}

TEST(DocumentObjects, MemberWithoutANumberIsSkipped) {
  ObjStmFile f;
  f.b.stream(1, "/Type /ObjStm /N 2 /First 10", "/X 0 2 0 (a) (b)");
  f.members = {{2, 1, 0}};
  auto doc = f.open(3);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_string_bytes(), "a");
  EXPECT_EQ(sink.messages(Level::Warn),
            std::vector<std::string>{"invalid object number /X in "
                                     "<</Type/ObjStm\n/First 10\n/Length 16\n/N 2>>\n"
                                     "stream\nyadayada\nendstream"});
}

TEST(DocumentObjects, NestedObjectStreamsAreRefused) {
  ObjStmFile f;
  f.objstm(1, {"2"}, {"(two)"});
  // 1 claims to live in stream 3, and 3 in stream 1: a cycle.
  f.members = {{2, 1, 0}, {1, 3, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  auto two = doc->get_object(Id{2, 0});
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(two.error().render(), "compressed objects cannot be nested. 2 0 R 1 0 R");
  EXPECT_TRUE(sink.contains(Level::Warn, "compressed objects cannot be nested. 2 0 R 1 0 R"));
}

TEST(DocumentObjects, ObjectStreamMarkedAsCompressedInItselfIsRefused) {
  ObjStmFile f;
  f.objstm(1, {"2", "1"}, {"(two)", "(one)"});
  f.members = {{2, 1, 0}, {1, 1, 1}};
  auto doc = f.open(3);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  for (std::uint32_t n : {2u, 1u}) {
    const std::string text =
        "compressed objects cannot be nested. " + std::to_string(n) + " 0 R 1 0 R";
    CaptureSink sink(Level::Warn);
    auto object = doc->get_object(Id{n, 0});
    ASSERT_FALSE(object.has_value());
    EXPECT_EQ(object.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(object.error().render(), text);
    EXPECT_EQ(sink.messages(Level::Warn), std::vector<std::string>{text});
  }
}

// Decode parameters that are a member of their own stream cannot be read:
// that element gets the default parameters and the members still read.
TEST(DocumentObjects, DecodeParmsInsideTheirOwnObjectStream) {
  ObjStmFile f;
  f.objstm(1, {"2", "3"}, {"(two)", "<< /Predictor 12 >>"}, "/DecodeParms [3 0 R]");
  f.members = {{2, 1, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  auto two = doc->get_object(Id{2, 0});
  ASSERT_TRUE(two.has_value()) << two.error().render();
  EXPECT_EQ(*two->as_string_bytes(), "two");
}

TEST(DocumentObjects, ObjectStreamThatIsNotAStream) {
  ObjStmFile f;
  f.b.object(1, "<< /Type /ObjStm >>");
  f.members = {{2, 1, 0}};
  auto doc = f.open(3);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  auto two = doc->get_object(Id{2, 0});
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(two.error().render(), "expect object 2 0 R to be a stream");
  EXPECT_TRUE(sink.contains(Level::Warn, "expect object 2 0 R to be a stream"));
}

// An entry that points at no object is refused with the object expected,
// the place and what the parser found there.
TEST(DocumentObjects, OffsetEntryOnNoObject) {
  PdfBuilder b;
  b.object(1, "(one)");
  const auto xref = b.size();
  b.raw("xref\n0 3\n0000000000 65535 f\r\n" + b.line(1) + "0000099999 00000 n\r\n");
  b.trailer("<< /Size 3 >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  auto two = doc->get_object(Id{2, 0});
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(two.error().render(),
            "expected \"2 0 obj\" at offset 99999: test.pdf:99999 : Expected an object");
  EXPECT_FALSE(doc->cache().contains(2));
}

TEST(DocumentObjects, LengthInsideItsOwnObjectStreamDoesNotRecurse) {
  ObjStmFile f;
  // /Length is member 3 of the stream itself: reading it needs the stream.
  f.b.object(
      1, "<< /Type /ObjStm /N 2 /First 8 /Length 3 0 R >>\nstream\n2 0 3 0 (two) 14\nendstream");
  f.members = {{2, 1, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  auto two = doc->get_object(Id{2, 0});
  // The length cannot be read; the data run to "endstream" instead.
  ASSERT_TRUE(two.has_value()) << two.error().render();
  EXPECT_EQ(*two->as_string_bytes(), "two");
  EXPECT_FALSE(sink.messages(Level::Warn).empty());
}

TEST(DocumentObjects, FilterInsideItsOwnObjectStreamFails) {
  ObjStmFile f;
  f.b.object(1,
             "<< /Type /ObjStm /N 2 /First 8 /Length 18 /Filter 3 0 R >>\nstream\n2 0 3 0 (two) "
             "/X\nendstream");
  f.members = {{2, 1, 0}, {3, 1, 1}};
  auto doc = f.open(4);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  auto two = doc->get_object(Id{2, 0});
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().kind(), ErrorKind::InvalidData);
}

TEST(DocumentObjects, UnusableLengthReadsUpToEndstream) {
  PdfBuilder b;
  b.object(1, "<< /Length 9 0 R >>\nstream\nhello\r\nendstream");
  b.object(2, "<< >>\nstream\nworld\nendstream");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 3 >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  for (std::uint32_t n : {1u, 2u}) {
    auto object = doc->get_object(Id{n, 0});
    ASSERT_TRUE(object.has_value());
    std::string data;
    CaptureSink sink(Level::Warn);
    auto done = doc->with_decoded_stream("test", *object->as_stream(), [&](std::string_view piece) {
      data += piece;
      return ok();
    });
    ASSERT_TRUE(done.has_value()) << done.error().render();
    EXPECT_EQ(data, n == 1 ? "hello" : "world");
    EXPECT_EQ(sink.messages(Level::Warn).size(), 2u);  // the /Length, then the fallback
  }
}

// A /Length whose data "endstream" does not follow: the data run to the
// stream's own endstream, but not to another object's, past the end of
// their own (endobj); there a /Length that fits is kept. Either way one
// warning says so.
TEST(DocumentObjects, LengthNotFollowedByEndstream) {
  struct Case {
    const char* name;
    std::string_view first;  // object 1's body
    std::string_view data;   // object 1's data as read
  };
  const Case cases[] = {
      {"too short, its own endstream after", "<< /Length 5 >>\nstream\nhello world\nendstream",
       "hello world"},
      {"no endstream before endobj, another stream's after", "<< /Length 5 >>\nstream\nhello",
       "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.object(1, c.first);
    b.stream(2, "", "world");
    const auto xref = b.xref_table();
    b.trailer("<< /Size 3 >>", xref);
    auto doc = b.open();
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    CaptureSink sink(Level::Warn);
    for (std::uint32_t n : {1u, 2u}) {
      auto object = doc->get_object(Id{n, 0});
      ASSERT_TRUE(object.has_value());
      std::string data;
      auto done =
          doc->with_decoded_stream("test", *object->as_stream(), [&](std::string_view piece) {
            data += piece;
            return ok();
          });
      ASSERT_TRUE(done.has_value()) << done.error().render();
      EXPECT_EQ(data, n == 1 ? c.data : "world");
    }
    EXPECT_EQ(sink.messages(Level::Warn).size(), 1u);
  }
}

TEST(DocumentObjects, LengthThatIsTheStreamItself) {
  PdfBuilder b;
  b.object(1, "<< /Length 1 0 R >>\nstream\nabc\nendstream");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 2 >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  auto one = doc->get_object(Id{1, 0});
  ASSERT_TRUE(one.has_value());
  std::string data;
  auto done = doc->with_decoded_stream("test", *one->as_stream(), [&](std::string_view piece) {
    data += piece;
    return ok();
  });
  ASSERT_TRUE(done.has_value());  // /Length 1 0 R is the stream, not a number
  EXPECT_EQ(data, "abc");
}

PdfBuilder two_objects() {
  PdfBuilder b;
  b.object(1, "(one)");
  b.object(2, "(two)", 1);
  const auto xref = b.xref_table();
  b.trailer("<< /Size 3 /Encrypt null >>", xref);
  return b;
}

TEST(DocumentObjects, ChangedEntriesSurviveReadsOfAnotherGeneration) {
  auto doc = two_objects().open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  doc->set_object(Id{2, 0}, Object::number(7));
  auto old = doc->get_object(Id{2, 1});
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old->as_string_bytes(), "two");
  EXPECT_EQ(*doc->get_object(Id{2, 0})->as_number(), 7);
  EXPECT_TRUE(doc->is_modified());
}

TEST(DocumentObjects, SetAndUpdateOnce) {
  auto doc = two_objects().open();
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->is_encrypted());
  doc->set_object(Id{1, 0}, *doc->get_object(Id{1, 0}));
  EXPECT_FALSE(doc->is_modified());
  CaptureSink sink(Level::Debug);
  doc->update_object_once(Id{1, 0}, Object::number(1));
  doc->update_object_once(Id{1, 0}, Object::number(2));
  doc->update_object_once(Id{1, 0}, Object::number(1));
  EXPECT_EQ(*doc->get_object(Id{1, 0})->as_number(), 1);
  EXPECT_EQ(sink.messages(Level::Debug),
            std::vector<std::string>{"Ignoring second attempt to update 1 0 R with 2.  Keeping the "
                                     "value first updated: 1."});
}

TEST(DocumentObjects, TrailerChanges) {
  auto doc = two_objects().open();
  ASSERT_TRUE(doc.has_value());
  doc->set_trailer(doc->trailer());
  EXPECT_FALSE(doc->is_modified());
  Dictionary changed = doc->trailer();
  changed.set("Info", Object::ref(1, 0));
  doc->set_trailer(changed);
  EXPECT_TRUE(doc->is_modified());
}

TEST(DocumentObjects, NewDocument) {
  for (auto [minor, table] : {std::pair{4, true}, std::pair{5, false}}) {
    Document doc = Document::new_document(1, static_cast<std::uint8_t>(minor));
    EXPECT_EQ(doc.xref_sections()[0]->is_table(), table);
    EXPECT_FALSE(doc.is_modified());
    EXPECT_EQ(doc.add_object(Object::number(5)), (Id{1, 0}));
    EXPECT_EQ(doc.add_object(Object::number(6)), (Id{2, 0}));
    EXPECT_EQ(*doc.get_object(Id{1, 0})->as_number(), 5);
    EXPECT_TRUE(doc.is_modified());
    EXPECT_TRUE(doc.get_object(Id{3, 0})->is_null());
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Writers may put no blank between the header's last offset and the first
// object: /First marks where the objects start, so a first object that is a
// number does not run into the offset before it. Saved again, the file keeps
// the members' values, and the catalog among them.
TEST(DocumentObjects, NoBlankBetweenHeaderAndObjects) {
  const std::string objects[] = {"612", "true", "/Name", "-.5", "[1 2]"};
  for (const std::string& first_member : objects) {
    SCOPED_TRACE(first_member);
    ObjStmFile f;
    const std::string catalog = "<</Type/Catalog/Pages 4 0 R>>";
    const std::string header =
        "3 0 2 " + std::to_string(first_member.size()) + " 5 " +
        std::to_string(first_member.size() + catalog.size());
    const std::string body = first_member + catalog + "(five)";
    f.b.stream(1, "/Type /ObjStm /N 3 /First " + std::to_string(header.size()), header + body);
    f.b.object(4, "<< /Type /Pages /Kids [] /Count 0 >>");
    f.members = {{3, 1, 0}, {2, 1, 1}, {5, 1, 2}};
    f.finish(6);
    auto doc = f.b.open();
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    const Object expected[] = {parse_object_from_bytes(first_member),
                               parse_object_from_bytes(catalog), parse_object_from_bytes("(five)")};
    const Id ids[] = {{3, 0}, {2, 0}, {5, 0}};
    for (std::size_t k = 0; k < 3; ++k) {
      auto object = doc->get_object(ids[k]);
      ASSERT_TRUE(object.has_value()) << object.error().render();
      EXPECT_EQ(*object, expected[k]) << object->fmt_display();
      // Stored as changed, so that the update writes it again: set_object
      // skips an object equal to the one read, so it passes through Null.
      doc->set_object(ids[k], Object());
      doc->set_object(ids[k], std::move(*object));
    }
    Dictionary trailer = doc->trailer();
    trailer.insert(Name("Root"), Object(Id{2, 0}));
    doc->set_trailer(trailer);
    Object pages = *doc->get_object(Id{4, 0});
    doc->set_object(Id{4, 0}, Object());
    doc->set_object(Id{4, 0}, std::move(pages));
    auto saved = Document::serialize(std::move(*doc));
    ASSERT_TRUE(saved.has_value()) << saved.error().render();
    const auto path = corvel::testing::fresh_dir("no_blank") / "saved.pdf";
    std::ofstream(path, std::ios::binary) << *saved;
    const auto check = corvel::testing::qpdf_check(path);
    EXPECT_EQ(check.status, 0) << check.output;
    auto again = Document::open(path);
    ASSERT_TRUE(again.has_value()) << again.error().render();
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(*again->get_object(ids[k]), expected[k]);
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Every listed object of `source` under its own number in a new document,
// saved: a copy as corvel-probe --copy makes it.
std::filesystem::path save_copy(Document& source, const std::string& name) {
  const auto path = corvel::testing::fresh_dir(name) / "copy.pdf";
  Document copy = Document::new_document(1, 5);
  copy.set_stream_origin(source);
  for_each_listed_object(source, [&](Id id) {
    auto object = source.get_object(id);
    EXPECT_TRUE(object.has_value()) << id.to_string();
    if (object && !object->is_null()) copy.set_object(id, std::move(*object));
    return true;
  });
  Dictionary trailer;
  trailer.insert(Name("Root"), *source.trailer().get("Root"));
  copy.set_trailer(trailer);
  Result<void> saved = copy.save_as("\n", path);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  return path;
}

// Each member is read at its own offset after /First, as qpdf reads it: a
// member may start inside the token of the one before it, and comments
// may stand in the header.
TEST(DocumentObjects, MembersAreReadAtTheirOwnOffsets) {
  ObjStmFile f;
  const std::string header = "%% members\n2 0 3 4\n4 21\n%% objects\n";
  f.b.stream(1, "/Type /ObjStm /N 3 /First " + std::to_string(header.size()),
             header + "12345678\n%% object 3\n(four)");
  f.members = {{2, 1, 0}, {3, 1, 1}, {4, 1, 2}};
  auto doc = f.open(5);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(*doc->get_object(Id{3, 0}), Object::number(5678));
  EXPECT_EQ(*doc->get_object(Id{2, 0}), Object::number(12345678));
  EXPECT_EQ(*doc->get_object(Id{4, 0})->as_string_bytes(), "four");
  EXPECT_TRUE(sink.records().empty());
}

// An object stream that lists itself first ("1 0 2 0 ...": objects 1 and 2
// both at offset 0): the cross-reference data place object 1 elsewhere, so
// that header entry is ignored and every other member is kept, also in a
// copy and an appended update, which qpdf then checks clean.
TEST(DocumentObjects, ObjectStreamListingItselfKeepsItsMembers) {
  ObjStmFile f;
  const std::string catalog = "<< /Type /Catalog /Pages 3 0 R >>";
  const std::string pages = "<< /Type /Pages /Kids [] /Count 0 >>";
  const std::string header = "1 0 2 0 3 " + std::to_string(catalog.size() + 1) + " ";
  f.b.stream(1, "/Type /ObjStm /N 3 /First " + std::to_string(header.size()),
             header + catalog + "\n" + pages);
  f.members = {{2, 1, 1}, {3, 1, 2}};
  f.trailer_entries = "/Root 2 0 R";
  f.finish(4);
  const auto dir = corvel::testing::fresh_dir("self_listing");
  std::ofstream(dir / "in.pdf", std::ios::binary) << f.b.data();
  auto doc = Document::open(dir / "in.pdf");
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  ASSERT_NE(doc->get_object(Id{2, 0})->as_dictionary(), nullptr);
  EXPECT_TRUE(doc->get_object(Id{3, 0})->as_dictionary()->contains("Kids"));
  EXPECT_NE(doc->get_object(Id{1, 0})->as_stream(), nullptr);
  const auto copy = save_copy(*doc, "self_listing_copy");
  const auto check = corvel::testing::qpdf_check(copy);
  EXPECT_EQ(check.status, 0) << check.output;
  auto again = Document::open(copy);
  ASSERT_TRUE(again.has_value()) << again.error().render();
  EXPECT_EQ(*again->get_object(Id{2, 0}), *doc->get_object(Id{2, 0}));
  EXPECT_EQ(*again->get_object(Id{3, 0}), *doc->get_object(Id{3, 0}));
  // Appended to: an update that writes both members again.
  const std::map<Id, Object> members = {{Id{2, 0}, *doc->get_object(Id{2, 0})},
                                         {Id{3, 0}, *doc->get_object(Id{3, 0})}};
  for (const auto& [id, member] : members) {
    doc->set_object(id, Object());
    doc->set_object(id, member);
  }
  ASSERT_TRUE(doc->save_as("\n", dir / "appended.pdf").has_value());
  const auto appended = corvel::testing::qpdf_check(dir / "appended.pdf");
  EXPECT_EQ(appended.status, 0) << appended.output;
  auto reread = Document::open(dir / "appended.pdf");
  ASSERT_TRUE(reread.has_value()) << reread.error().render();
  for (const auto& [id, member] : members) EXPECT_EQ(*reread->get_object(id), member);
}

}  // namespace
}  // namespace corvel::cos
