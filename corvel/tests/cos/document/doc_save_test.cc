/*
 * Saves small documents to a new file, onto their own source, to a string and to a sink, then
 * compares the bytes, the error and the state of the document. The typical test writes in.pdf into
 * a fresh folder, opens it, changes an object so that there is something to save, and reads the
 * result back from disk. Failures are forced through a lowered file size limit or through fake
 * sources and sinks that break on demand. The fakes that take a flag hold it by reference, so a
 * test can open the document first and break its source afterwards. After a failed save the tests
 * look for leftover files and a damaged source, and several then save the same document again.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "cos/filters/stream.h"
#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "support/input_changes.h"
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

// A saved one-page file in a fresh folder.
std::filesystem::path saved_file(const std::string& test, std::uint8_t minor = 4) {
  // The file has its folder to itself, so tests can later count the folder's entries to find
  // leftovers.
  const auto path = testing::fresh_dir(test) / "in.pdf";
  Document doc = one_page_document(minor);
  Result<void> saved = doc.save_as("\n", path);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  return path;
}

// Some kilobytes of stream data, so an update is larger than a few buffers.
Object big_stream() {
  // The 50000 bytes also outgrow the 1000 spare bytes that the size limit tests allow, so writing
  // this object is bound to hit the limit. /Length is set by hand and must match the data.
  Stream s;
  s.source = StreamSource::in_memory(std::string(50000, 'q'));
  s.dictionary.set("Length", num(50000));
  return Object::from_stream(std::move(s));
}

void expect_clean(const std::filesystem::path& path) {
  const testing::ToolRun check = testing::qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Counts the direct entries of the folder. With in.pdf alone in it, a result of 1 after a save
// shows that neither an output nor a temporary file was left behind.
std::size_t files_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Makes every write of this process fail beyond `limit` bytes of a file,
// as a full disk would, while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report. The destructor puts back the limit, not
    // the signal's handling.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again in the destructor.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST(SaveAs, NewDocumentStartsWithTheHeader) {
  const auto dir = testing::fresh_dir("save_as_new");
  Document doc = one_page_document(7);
  ASSERT_TRUE(doc.save_as("\n", dir / "out.pdf").has_value());
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix:
  // no separator may come before the header of a new file.
  EXPECT_EQ(read_file(dir / "out.pdf").rfind("%PDF-1.7\n", 0), 0u);
  EXPECT_EQ(doc.path(), dir / "out.pdf");
  expect_clean(dir / "out.pdf");
  // The document now lives in the new file and appends to it.
  doc.add_object(num(1));
  ASSERT_TRUE(doc.save_changes("\n", fixed_name("abcdefghij")).has_value());
  expect_clean(dir / "out.pdf");
}

TEST(SaveAs, CopiesTheSourceAndLeavesItAlone) {
  const auto path = saved_file("save_as_copy");
  const std::string before = read_file(path);
  Document doc = open(path);
  doc.set_object(Id{4, 0}, num(9));
  const auto out = path.parent_path() / "out.pdf";
  ASSERT_TRUE(doc.save_as("\n", out).has_value());
  EXPECT_EQ(read_file(path), before);
  const std::string written = read_file(out);
  // The separator passed to save_as stands between the copied source and the update, hence the one
  // byte more than the source's size.
  EXPECT_EQ(written.substr(0, before.size() + 1), before + "\n");
  expect_clean(out);
}

TEST(SaveAs, RefusesAnExistingFile) {
  const auto dir = testing::fresh_dir("save_as_exists");
  std::ofstream(dir / "taken.pdf") << "keep me";
  Document doc = one_page_document(4);
  Result<void> saved = doc.save_as("\n", dir / "taken.pdf");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), ErrorKind::AlreadyExists);
  // The front of the chain is the outermost context, here naming the file that could not be
  // created.
  EXPECT_EQ(saved.error().chain().front(), "Create new file " + (dir / "taken.pdf").string());
  EXPECT_EQ(read_file(dir / "taken.pdf"), "keep me");
  // A refused save must not count as a save: the changes are still pending and can go to another
  // path.
  EXPECT_TRUE(doc.is_modified());
}

TEST(SaveAs, FailureHalfWayLeavesNoFile) {
  const auto path = saved_file("save_as_fails");
  Document doc = open(path);
  doc.set_object(Id{4, 0}, big_stream());
  // Copies taken before the save, since a save that fails while writing must give back the old
  // trailer and the old object number.
  const Dictionary trailer = doc.trailer();
  const std::uint32_t next = doc.next_object_number();
  const auto out = path.parent_path() / "out.pdf";
  {
    // The copied source fits and leaves 1000 bytes, too few for the 50000-byte stream, so the
    // failure falls in the update and not in the copy. The braces end the limit before the second
    // save, which has to succeed.
    FileSizeLimit limit(read_file(path).size() + 1000);
    Result<void> saved = doc.save_as("\n", out);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().chain().front(), "write_changes()");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // A successful save_as moves the document to the new path; a failed one must leave it tied to
  // its source.
  EXPECT_EQ(doc.path(), path);
  EXPECT_TRUE(doc.is_modified());
  EXPECT_EQ(Object(doc.trailer()).fmt_display(), Object(trailer).fmt_display());
  EXPECT_EQ(doc.next_object_number(), next);
  ASSERT_TRUE(doc.save_as("\n", out).has_value()) << "the document can still be saved";
  expect_clean(out);
}

// A source whose end lies further than its bytes reach, as a file cut short
// while it is read.
class ShortSource final : public testing::MemoryFile {
 public:
  // The flag is held by reference because the source is moved into the document, out of the test's
  // reach. The flag must outlive that document.
  ShortSource(std::string bytes, const bool& cut) : MemoryFile(std::move(bytes)), cut_(cut) {}
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    Result<std::uint64_t> at = MemoryFile::seek(from, offset);
    // Only the reported end is moved: a source of 900 bytes claims 1000, while reads still stop at
    // 900. Other seeks stay true, so objects are found at their usual offsets.
    if (at && cut_ && from == SeekFrom::End) return *at + 100;
    return at;
  }

 private:
  const bool& cut_;
};

TEST(SaveAs, SourceCutShortLeavesNoFile) {
  const auto path = saved_file("save_as_short");
  bool cut = false;
  Result<Document> opened =
      Document::from_reader(std::make_unique<ShortSource>(read_file(path), cut), path);
  ASSERT_TRUE(opened.has_value());
  Document& doc = *opened;
  doc.set_object(Id{4, 0}, num(1));
  // Turned on only after opening, so the document is read from an intact source and the shortage
  // shows first during the save.
  cut = true;
  const auto out = path.parent_path() / "out.pdf";
  Result<void> saved = doc.save_as("\n", out);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(saved.error().chain().front(),
            "copy_file_contents(" + path.string() + ", " + out.string() + ")");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(doc.path(), path);
}

// A file changed by another program after it was opened is refused by
// every save that would copy its bytes: into a new file, which is then not
// left behind, or appended to in place, which is then left as the other
// program made it.
TEST(SaveAs, SourceChangedSinceOpeningIsRefused) {
  for (const bool in_place : {false, true}) {
    for (const testing::InputChange& change : testing::input_changes()) {
      SCOPED_TRACE(std::string(in_place ? "in place, " : "new file, ") + change.name);
      // A new file for each round, because the change spoils the last one. The count of one file
      // below relies on the folder being emptied as well.
      const auto path = saved_file("changed_source");
      Document doc = open(path);
      doc.set_object(Id{4, 0}, num(1));
      change.apply(path);
      // Read after the change, so the later comparison proves that the other program's bytes
      // survive, not the ones first saved.
      const std::string changed = read_file(path);
      const auto out = path.parent_path() / "out.pdf";
      Result<void> saved =
          in_place ? doc.save_changes("\n", fixed_name("abcdefghij")) : doc.save_as("\n", out);
      ASSERT_FALSE(saved.has_value());
      EXPECT_NE(saved.error().render().find(path.string() + " was changed while it was in use"),
                std::string::npos)
          << saved.error().render();
      // Covers both routes: no out.pdf remains from the copy, and no temporary file from the save
      // in place.
      EXPECT_EQ(files_in(path.parent_path()), 1u);
      EXPECT_EQ(read_file(path), changed);
      EXPECT_EQ(doc.path(), path);
    }
  }
}

TEST(SaveChanges, NewDocumentGetsNoByteBeforeTheHeader) {
  Document doc = one_page_document(4);
  ASSERT_TRUE(doc.save_changes("\n", fixed_name("abcdefghij")).has_value());
  // The objects read back from the in-memory source at the offsets written.
  doc.mark_cache_unused();
  // With the cached objects dropped, the next get_object has to parse the written bytes. Offsets
  // wrong by even one separator byte would show here.
  doc.trim_cache();
  EXPECT_EQ(doc.get_object(Id{3, 0}).value().as_dictionary()->get("Type")->as_name()->as_bytes(),
            "Page");
  Result<std::string> bytes = Document::serialize(std::move(doc));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->rfind("%PDF-1.4\n", 0), 0u);
}

TEST(SaveChanges, AppendsOneUpdatePerSave) {
  for (std::uint8_t minor : kMinorVersions) {
    SCOPED_TRACE(int(minor));
    const auto path = saved_file("append_" + std::to_string(minor), minor);
    const std::string before = read_file(path);
    Document doc = open(path);
    const Id added = doc.add_object(num(1));
    ASSERT_TRUE(doc.save_changes("\n", fixed_name("abcdefghij")).has_value());
    const std::string once = read_file(path);
    // Each save adds a separator and an update behind what is there. The second save is held to
    // the same rule against the whole result of the first, so earlier updates stay byte for byte.
    EXPECT_EQ(once.substr(0, before.size() + 1), before + "\n");
    doc.set_object(added, num(2));
    ASSERT_TRUE(doc.save_changes("\n", fixed_name("abcdefghij")).has_value());
    const std::string twice = read_file(path);
    EXPECT_EQ(twice.substr(0, once.size() + 1), once + "\n");
    expect_clean(path);
    // A fresh document follows the newest update, so it must find 2, although the object holding 1
    // is still in the file.
    EXPECT_EQ(open(path).get_object(added).value(), num(2));
  }
}

TEST(SaveChanges, FailureHalfWayRestoresTheFile) {
  const auto path = saved_file("append_fails");
  const std::string before = read_file(path);
  Document doc = open(path);
  doc.set_object(Id{4, 0}, big_stream());
  {
    // Lets the append start and then fail inside the big stream, when bytes have already gone into
    // the user's own file. The restored file must equal the old one exactly.
    FileSizeLimit limit(before.size() + 1000);
    Result<void> saved = doc.save_changes("\n", fixed_name("abcdefghij"));
    ASSERT_FALSE(saved.has_value());
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(files_in(path.parent_path()), 1u);
  // The pending change has to survive the failed save, or this one would have nothing to write.
  ASSERT_TRUE(doc.save_changes("\n", fixed_name("abcdefghij")).has_value());
  expect_clean(path);
}

// A source that reads like a file but refuses every write, as a file opened
// for reading only does.
class ReadOnlySource final : public testing::MemoryFile {
 public:
  explicit ReadOnlySource(std::string bytes) : MemoryFile(std::move(bytes)) {}
  Result<void> write(std::string_view) override {
    return Error::io(ErrorKind::PermissionDenied, "read-only");
  }
  // Cutting is refused along with writing, so no route that alters this source in place can work.
  Result<void> truncate(std::uint64_t) override {
    return Error::io(ErrorKind::PermissionDenied, "read-only");
  }
};

TEST(SaveChanges, ReadOnlySourceIsReplacedThroughATemporarySibling) {
  for (bool real_file : {true, false}) {
    SCOPED_TRACE(real_file ? "file opened read-only" : "fake source");
    const auto path = saved_file(real_file ? "fallback_file" : "fallback_fake");
    const std::string before = read_file(path);
    // Both documents carry the same path, but the fake reads from a copy in memory. Its save
    // therefore has to reach the real file through the path alone.
    Result<Document> opened =
        real_file ? Document::from_file(FileReadWriteSeek::open_read_only(path).value(), path)
                  : Document::from_reader(std::make_unique<ReadOnlySource>(before), path);
    ASSERT_TRUE(opened.has_value());
    Document& doc = *opened;
    doc.set_object(Id{4, 0}, num(5));
    std::size_t names_asked = 0;
    // Counts how often a name is requested. One request for the first save shows that the
    // temporary file was used, and that its first name was free.
    const RandomName name = [&](std::size_t n) {
      ++names_asked;
      return std::string(n, 'r');
    };
    Result<void> saved = doc.save_changes("\n", name);
    ASSERT_TRUE(saved.has_value()) << saved.error().render();
    EXPECT_EQ(names_asked, 1u);
    EXPECT_EQ(doc.path(), path);
    EXPECT_EQ(files_in(path.parent_path()), 1u) << "no temporary file remains";
    EXPECT_EQ(read_file(path).substr(0, before.size() + 1), before + "\n");
    expect_clean(path);
    // Still usable: reads the replaced file and saves again.
    EXPECT_EQ(doc.get_object(Id{4, 0}).value(), num(5));
    doc.set_object(Id{4, 0}, num(6));
    ASSERT_TRUE(doc.save_changes("\n", name).has_value());
    // Read from disk by a new document. For the fake this also shows that the first save moved the
    // document from its memory copy to the real file.
    EXPECT_EQ(open(path).get_object(Id{4, 0}).value(), num(6));
  }
}

TEST(LoadStreamsIntoMemory, FailureOnTheSecondStreamPutsEveryStreamBack) {
  const auto path = testing::fresh_dir("load_streams") / "in.pdf";
  {
    Document doc = one_page_document(4);
    std::vector<Id> ids;
    for (const char* data : {"first", "second", "third"}) {
      ids.push_back(doc.add_object(Object::from_stream(new_stream(data))));  // objects 4, 5, 6
    }
    ids.push_back(doc.add_object(num(7)));
    testing::refer_from_catalog(doc, ids);
    ASSERT_TRUE(doc.save_as("\n", path).has_value());
  }
  Document doc = open(path);
  for (std::uint32_t n : {4u, 5u, 6u}) {
    Object object = doc.get_object(Id{n, 0}).value();
    ASSERT_TRUE(object.as_stream()->source.is_file());
    // Object 5's data now start past the end of the file.
    object.as_stream()->dictionary.set("Changed", num(1));
    // Only object 5 is broken, between two good streams, so the outcome shows what happens before,
    // at and after the failure.
    if (n == 5) object.as_stream()->source = StreamSource::file(1000000);
    doc.set_object(Id{n, 0}, std::move(object));
  }
  doc.set_object(Id{7, 0}, num(8));
  doc.mark_cache_unused();
  doc.trim_cache();  // every change is held as bytes
  // The three streams and the number in object 7 make four.
  ASSERT_EQ(doc.cache().dehydrated_count(), 4u);

  Result<void> loaded = doc.load_streams_into_memory();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind(), ErrorKind::UnexpectedEof);
  // The four held changes split into three live streams and one number still held as bytes.
  EXPECT_EQ(doc.cache().modified_count(), 3u) << "all three streams are back, live";
  EXPECT_EQ(doc.cache().dehydrated_count(), 1u) << "the number is not touched";
  auto in_file = [&](std::uint32_t n) {
    return doc.get_object(Id{n, 0}).value().as_stream()->source.is_file();
  };
  // Object 4 was loaded before the failure and keeps its data in memory; object 5 failed and still
  // points into the file.
  EXPECT_FALSE(in_file(4));
  EXPECT_TRUE(in_file(5));
  EXPECT_TRUE(in_file(6)) << "nothing is loaded after the failure";
}

// A source whose reads fail beyond its first 100 bytes once it is broken.
class BreakingSource final : public testing::MemoryFile {
 public:
  BreakingSource(std::string bytes, const bool& broken)
      : MemoryFile(std::move(bytes)), broken_(broken) {}
  Result<std::size_t> read(std::span<char> buf) override {
    // Moving by 0 from the current place only asks for the position. The test then goes by the
    // size of the buffer, not by the bytes available: at 80 a read of 20 passes, at 90 it fails.
    Result<std::uint64_t> at = MemoryFile::seek(SeekFrom::Current, 0);
    if (broken_ && at && *at + buf.size() > 100) return Error::io(ErrorKind::Other, "read failed");
    return MemoryFile::read(buf);
  }

 private:
  const bool& broken_;
};

TEST(Serialize, ReadFailureOfTheSourceGivesNoBytes) {
  const auto path = saved_file("serialize_read_fails");
  bool broken = false;
  Result<Document> opened =
      Document::from_reader(std::make_unique<BreakingSource>(read_file(path), broken), path);
  ASSERT_TRUE(opened.has_value());
  opened->set_object(Id{4, 0}, num(1));
  broken = true;
  Result<std::string> bytes = Document::serialize(std::move(*opened));
  ASSERT_FALSE(bytes.has_value());
  // The whole text is compared, so any context added on the way would fail the test.
  EXPECT_EQ(bytes.error().render(), "read failed") << "no context of its own";
}

TEST(Serialize, EqualsTheFileThatSaveAsWrites) {
  const auto path = saved_file("serialize_equal", 7);
  // Builds the same changed document twice, since save_as ties its document to the new file and
  // serialize consumes the one it is given. The match also requires that equal documents give
  // equal bytes.
  auto changed = [&] {
    Document doc = open(path);
    doc.set_object(Id{4, 0}, big_stream());
    return doc;
  };
  const auto out = path.parent_path() / "out.pdf";
  Document doc = changed();
  ASSERT_TRUE(doc.save_as("\n", out).has_value());
  Result<std::string> bytes = Document::serialize(changed());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, read_file(out));
}

// Keeps what it is given and the size of each piece.
class PieceSink final : public ByteSink {
 public:
  Result<void> write(std::string_view bytes) override {
    bytes_.append(bytes);
    pieces_.push_back(bytes.size());
    return ok();
  }
  const std::string& bytes() const { return bytes_; }
  // Call it only after at least one write, because there is no largest element in an empty list.
  std::size_t largest() const { return *std::max_element(pieces_.begin(), pieces_.end()); }

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
};

// The documents the writes to a sink are checked on: a new one, a loaded one
// with a new stream in memory, and one whose changed stream still lies in its
// file. Each is built twice, for the two routes.
std::vector<std::pair<std::string, std::function<Document()>>> documents_to_write(
    const std::string& test) {
  const auto plain = saved_file(test + "_plain", 7);
  const auto with_stream = testing::fresh_dir(test + "_stream") / "in.pdf";
  Id added;
  {
    Document doc = open(plain);
    added = doc.add_object(big_stream());
    EXPECT_TRUE(doc.save_as("\n", with_stream).has_value());
  }
  // Functions rather than documents, because each write consumes its document. They capture the
  // paths and the id by copy, as they run after this function has returned.
  return {
      {"new", [] { return one_page_document(4); }},
      {"stream in memory",
       [plain] {
         Document doc = open(plain);
         doc.add_object(big_stream());
         return doc;
       }},
      {"stream in the file",
       [with_stream, added] {
         Document doc = open(with_stream);
         Object stream = doc.get_object(added).value();
         // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function
         // that returns a document.
         EXPECT_NE(stream.as_stream(), nullptr);
         // Changing the dictionary alone marks the stream as changed while its data stay in the
         // file, so the writer has to copy them from there.
         stream.as_stream()->dictionary.set("Changed", num(1));
         doc.set_object(added, std::move(stream));
         return doc;
       }},
  };
}

TEST(Serialize, ToASinkGivesTheSameBytesInPieces) {
  for (auto& [name, make] : documents_to_write("serialize_to")) {
    SCOPED_TRACE(name);
    Result<std::string> whole = Document::serialize(make());
    ASSERT_TRUE(whole.has_value()) << whole.error().render();
    PieceSink sink;
    Result<void> written = Document::serialize_to(make(), sink);
    ASSERT_TRUE(written.has_value()) << written.error().render();
    EXPECT_EQ(sink.bytes(), *whole);
    // No piece is larger than a copy chunk or one stream's data in memory
    // (the file whose stream lies in it is about twice that size).
    EXPECT_LE(sink.largest(), std::max<std::size_t>(kCopyChunk, 50000));
  }
}

// A sink that refuses a write, in the copied source, at the separator or in
// the update: the failure comes back unchanged and what was taken is the
// front of the file.
TEST(Serialize, ToASinkReportsItsFailure) {
  for (auto& [name, make] : documents_to_write("serialize_to_fails")) {
    Result<std::string> whole = Document::serialize(make());
    ASSERT_TRUE(whole.has_value());
    // From a refusal of the very first byte to a file that lacks only its last one. The middle
    // value depends on the document, so it falls in different parts of the file.
    for (std::size_t limit : {std::size_t{0}, std::size_t{100}, whole->size() / 2,
                              whole->size() - 1}) {
      SCOPED_TRACE(name + " at " + std::to_string(limit));
      testing::FailingSink sink(limit);
      Result<void> written = Document::serialize_to(make(), sink);
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().render(), "disk full");
      // Exact to the byte: with a limit of 100 the first 100 bytes must have arrived, even where
      // the limit cuts through a piece.
      EXPECT_EQ(sink.taken(), whole->substr(0, limit));
    }
  }
}

}  // namespace
}  // namespace corvel::cos
