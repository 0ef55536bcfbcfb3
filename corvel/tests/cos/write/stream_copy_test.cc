// Changed streams whose data still lie in the source file are copied through
// at write time; the bytes written must be those of the stream with its data
// loaded into memory first.

#include "cos/write/stream_copy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "cos/filters/stream.h"
#include "logging/log.h"
#include "support/memory_file.h"
#include "support/read_file.h"
#include "support/save_docs.h"
#include "support/save_fakes.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using testing::read_file;

using testing::fixed_name;
using testing::kMinorVersions;
using testing::num;
using testing::one_page_document;
using testing::open;

// More than three copy pieces, and no two pieces alike.
std::string stream_data() {
  std::string data(3 * StreamCopier::kPiece + 1234, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 5);
  return data;
}

// A saved one-page file whose object 4 is a stream of stream_data().
std::filesystem::path file_with_stream(const std::string& test, std::uint8_t minor) {
  const auto path = testing::fresh_dir(test) / "in.pdf";
  Document doc = one_page_document(minor);
  testing::refer_from_catalog(doc, {doc.add_object(Object::from_stream(new_stream(stream_data())))});
  Result<void> saved = doc.save_as("\n", path);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  return path;
}

std::string decoded(const Document& doc, Id id) {
  Result<Object> object = doc.get_object(id);
  EXPECT_TRUE(object.has_value());
  const Stream* stream = object->as_stream();
  if (stream == nullptr) return "not a stream";
  std::string data;
  Result<void> read = doc.with_decoded_stream("test", *stream, [&](std::string_view piece) {
    data.append(piece);
    return ok();
  });
  EXPECT_TRUE(read.has_value()) << read.error().render();
  return data;
}

// Object 4 read from the file and changed in its dictionary only, its data
// left in the file or loaded; optionally trimmed to bytes in the cache.
Document changed(const std::filesystem::path& path, bool load, bool trim) {
  Document doc = open(path);
  Object object = doc.get_object(Id{4, 0}).value();
  Stream& stream = *object.as_stream();
  EXPECT_TRUE(stream.source.is_file());
  stream.dictionary.set("Changed", num(1));
  if (load) {
    EXPECT_TRUE(doc.load_stream_into_memory(stream).has_value());
  }
  doc.set_object(Id{4, 0}, std::move(object));
  if (trim) {
    doc.mark_cache_unused();
    doc.trim_cache();
    EXPECT_EQ(doc.cache().dehydrated_count(), 1u);
  }
  return doc;
}

TEST(StreamCopy, EverySaverWritesTheBytesOfTheLoadedStream) {
  for (std::uint8_t minor : kMinorVersions) {
    for (bool trim : {false, true}) {
      SCOPED_TRACE(std::to_string(minor) + (trim ? " trimmed" : " live"));
      const std::string name = "copy_" + std::to_string(minor) + (trim ? "_trim" : "_live");
      const auto path = file_with_stream(name, minor);
      const std::string source = read_file(path);
      Result<std::string> expected = Document::serialize(changed(path, true, trim));
      ASSERT_TRUE(expected.has_value()) << expected.error().render();

      Result<std::string> serialized = Document::serialize(changed(path, false, trim));
      ASSERT_TRUE(serialized.has_value()) << serialized.error().render();
      EXPECT_EQ(*serialized, *expected);

      const auto out = path.parent_path() / "out.pdf";
      Document doc = changed(path, false, trim);
      ASSERT_TRUE(doc.save_as("\n", out).has_value());
      EXPECT_EQ(read_file(out), *expected);
      EXPECT_EQ(read_file(path), source);
      // The document now lives in the new file and reads its data there.
      EXPECT_EQ(decoded(doc, Id{4, 0}), stream_data());

      // In place, the data are read from the file the update goes to.
      const auto in_place = path.parent_path() / "in-place.pdf";
      std::filesystem::copy_file(path, in_place);
      Document appended = changed(in_place, false, trim);
      ASSERT_TRUE(appended.save_changes("\n", fixed_name("abcdefghij")).has_value());
      EXPECT_EQ(read_file(in_place), *expected);
      EXPECT_EQ(decoded(appended, Id{4, 0}), stream_data());
      const testing::ToolRun check = testing::qpdf_check(in_place);
      EXPECT_EQ(check.status, 0) << check.output;
    }
  }
}

// Data that would start past the end of the file fail the save before any
// byte is written, as reading the data into memory would.
TEST(StreamCopy, DataPastTheEndFailBeforeWriting) {
  const auto path = file_with_stream("copy_past_end", 7);
  const std::string source = read_file(path);
  Document doc = open(path);
  Object object = doc.get_object(Id{4, 0}).value();
  object.as_stream()->source = StreamSource::file(1000000);
  doc.set_object(Id{4, 0}, std::move(object));

  const auto out = path.parent_path() / "out.pdf";
  Result<void> saved = doc.save_as("\n", out);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), ErrorKind::UnexpectedEof);
  EXPECT_FALSE(std::filesystem::exists(out));

  saved = doc.save_changes("\n", fixed_name("abcdefghij"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(read_file(path), source);
  EXPECT_EQ(doc.path(), path);
}

// A catalog, an empty page tree and object 3 written as "3 0 obj\n" and
// `third` (the rest of that object), followed by a classic table.
std::string file_with_third_object(const std::string& third) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (const std::string& object : {std::string("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
                                    std::string("<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"),
                                    third}) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + object;
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f\r\n";
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Object 3 changed in its dictionary and the document saved beside `path`;
// the saved file must pass qpdf's check. Returns the decoded data of its
// object 3.
std::string saved_again(Document& doc, const std::filesystem::path& path) {
  Object object = doc.get_object(Id{3, 0}).value();
  object.as_stream()->dictionary.set("Changed", num(1));
  doc.set_object(Id{3, 0}, std::move(object));
  const auto out = path.parent_path() / "out.pdf";
  Result<void> saved = doc.save_as("\n", out);
  if (!saved) return "not saved: " + saved.error().render();
  const testing::ToolRun check = testing::qpdf_check(out);
  EXPECT_EQ(check.status, 0) << check.output;
  return decoded(open(out), Id{3, 0});
}

// A /Length that does not end at "endstream" (past the end of the file,
// negative, a little short or long) is treated as a missing one, with a
// warning: reading and saving both take the data up to "endstream".
TEST(StreamCopy, LengthThatLiesIsMeasuredAtEndstream) {
  const double lies[] = {1e8, 2147483648.0, -5, 0, 100, static_cast<double>(stream_data().size() + 3)};
  for (double lie : lies) {
    SCOPED_TRACE(lie);
    std::ostringstream length;
    length << "/Length " << static_cast<long long>(lie);
    const std::string pdf = file_with_third_object(
        "<< " + length.str() + " >>\nstream\n" + stream_data() + "\nendstream\nendobj\n");
    const auto path = testing::fresh_dir("copy_lying_length") / "in.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    logging::CaptureSink sink(logging::Level::Warn);
    Document doc = open(path);
    EXPECT_EQ(decoded(doc, Id{3, 0}), stream_data());
    const std::string warning = "/Length " + std::to_string(static_cast<long long>(lie)) +
                                " (not followed by endstream) of the stream at offset ";
    const auto warnings = sink.messages(logging::Level::Warn);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& text) {
      return text.starts_with(lie < 0 ? "/Length 0 (not followed" : warning) &&
             text.ends_with("; its data run to endstream (" +
                            std::to_string(stream_data().size()) + " bytes)");
    })) << ::testing::PrintToString(warnings);
    EXPECT_EQ(saved_again(doc, path), stream_data());
    std::filesystem::remove_all(path.parent_path());
  }
}

// A stream with neither a /Length that can be read nor "endstream" after
// it runs to the end of the file, for reading and saving alike: what was
// read is what the saved file holds.
TEST(StreamCopy, DataWithoutLengthOrEndstreamRunToTheEndOfTheFile) {
  constexpr std::string_view kData = "no keyword follows: these bytes are the data\n";
  for (const std::string length : {"", "/Length /Unknown", "/Length 9 0 R"}) {
    SCOPED_TRACE(length);
    const std::string pdf =
        file_with_third_object("<< " + length + " >>\nstream\n" + std::string(kData));
    // The data run on over the table and the trailer.
    const std::string data = pdf.substr(pdf.find(kData));
    const auto path = testing::fresh_dir("copy_no_length_no_end") / "in.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    logging::CaptureSink sink(logging::Level::Warn);
    Document doc = open(path);
    EXPECT_EQ(decoded(doc, Id{3, 0}), data);
    const auto warnings = sink.messages(logging::Level::Warn);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& text) {
      return text.ends_with("; its data run to the end of the file (" +
                            std::to_string(data.size()) + " bytes)");
    })) << ::testing::PrintToString(warnings);
    EXPECT_EQ(saved_again(doc, path), data);
    std::filesystem::remove_all(path.parent_path());
  }
}

// A new document holding objects read from another copies their stream data
// from that document's file.
TEST(StreamCopy, NewDocumentCopiesDataFromItsOrigin) {
  const auto path = file_with_stream("copy_origin", 5);
  Document origin = open(path);
  // Laid out unlike the origin, so the data lie elsewhere in the new file.
  Document copy = one_page_document(5, 123456);
  copy.set_stream_origin(origin);
  Object object = origin.get_object(Id{4, 0}).value();
  ASSERT_TRUE(object.as_stream()->source.is_file());
  copy.set_object(Id{4, 0}, std::move(object));
  testing::refer_from_catalog(copy, {Id{4, 0}});

  const auto out = path.parent_path() / "out.pdf";
  ASSERT_TRUE(copy.save_as("\n", out).has_value());
  const testing::ToolRun check = testing::qpdf_check(out);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(decoded(open(out), Id{4, 0}), stream_data());
  // The copy reads the stream from its own new file, not at the origin's
  // offset.
  EXPECT_EQ(decoded(copy, Id{4, 0}), stream_data());
}

// Bytes allocated from the heap, large blocks (which glibc maps) included.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A file in memory that notes the heap in use at every read.
class SamplingSource final : public testing::MemoryFile {
 public:
  SamplingSource(std::string data, std::size_t& peak)
      : MemoryFile(std::move(data), true), peak_(peak) {}
  Result<std::size_t> read(std::span<char> buf) override {
    Result<std::size_t> n = MemoryFile::read(buf);
    peak_ = std::max(peak_, heap_in_use());
    return n;
  }

 private:
  std::size_t& peak_;
};

// Saving a changed 16 MiB stream holds a few pieces of it at a time.
TEST(StreamCopy, MemoryDoesNotGrowWithTheStream) {
  constexpr std::size_t kSize = std::size_t{16} << 20;
  std::string file;
  {
    Document doc = one_page_document(7);
    testing::refer_from_catalog(
        doc, {doc.add_object(Object::from_stream(new_stream(std::string(kSize, 'x'))))});
    Result<std::string> bytes = Document::serialize(std::move(doc));
    ASSERT_TRUE(bytes.has_value());
    file = std::move(*bytes);
  }
  const auto path = testing::fresh_dir("copy_memory") / "in.pdf";
  std::size_t peak = 0;
  Result<Document> opened =
      Document::from_reader(std::make_unique<SamplingSource>(std::move(file), peak), path);
  ASSERT_TRUE(opened.has_value());
  Object object = opened->get_object(Id{4, 0}).value();
  object.as_stream()->dictionary.set("Changed", num(1));
  opened->set_object(Id{4, 0}, std::move(object));

  const std::size_t before = heap_in_use();
  peak = before;
  const auto out = path.parent_path() / "out.pdf";
  ASSERT_TRUE(opened->save_as("\n", out).has_value());
  EXPECT_LT(peak - before, std::size_t{1} << 20);
  EXPECT_GT(std::filesystem::file_size(out), 2 * kSize);
}

}  // namespace
}  // namespace corvel::cos
