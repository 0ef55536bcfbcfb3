// Real files that once defeated the reader, by their path in the shared
// corpus: each reads as qpdf reads it, and what the library appends to it
// or copies from it passes qpdf --check and reads back the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "pdf/pages/page_walk.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
namespace fs = std::filesystem;

// The listed objects that read as something, by Id; the streams that carry
// the file's cross-reference data and object streams are left out (a save
// writes its own).
std::map<Id, Object> readable_objects(const Document& doc) {
  std::map<Id, Object> objects;
  for_each_listed_object(doc, [&](Id id) {
    auto object = doc.get_object(id);
    if (!object || object->is_null()) return true;
    if (const Stream* stream = object->as_stream()) {
      const Object* type = stream->dictionary.get("Type");
      const Name* name = type != nullptr ? type->as_name() : nullptr;
      if (name != nullptr && (*name == std::string_view("XRef") ||
                              *name == std::string_view("ObjStm"))) {
        return true;
      }
    }
    objects.emplace(id, std::move(*object));
    return true;
  });
  return objects;
}

// An object as it reads: a stream by its dictionary without /Length (its
// data lie elsewhere after a save) and its decoded data.
std::string shown_object(const Document& doc, const Object& object) {
  const Stream* stream = object.as_stream();
  if (stream == nullptr) return object.fmt_display();
  Dictionary dictionary = stream->dictionary;
  dictionary.remove("Length");
  std::string data;
  auto decoded = doc.with_decoded_stream("test", *stream, [&](std::string_view piece) {
    data += piece;
    return ok();
  });
  if (!decoded) data = "undecodable: " + decoded.error().render();
  return Object(std::move(dictionary)).fmt_display() + " stream " + data;
}

// The source and one update that writes every object again, as
// corvel-probe --append does.
fs::path append_all_objects(Document& doc, const std::map<Id, Object>& objects,
                            const fs::path& dir) {
  for (const auto& [id, object] : objects) {
    // set_object skips an object equal to the one read: passing through
    // Null marks it changed.
    doc.set_object(id, Object());
    doc.set_object(id, object);
  }
  const fs::path out = dir / "appended.pdf";
  Result<void> saved = doc.save_as("\n", out);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  return out;
}

// A new document holding every object under its own number, as
// corvel-probe --copy makes it; its trailer has the source's /Root, and with
// `every_reference` every entry of the source's trailer that is a reference
// (a new file holds only what its trailer reaches).
fs::path copy_all(Document& source, const std::map<Id, Object>& objects, const fs::path& dir,
                  bool every_reference = false) {
  Document copy = Document::new_document(source.version().major, source.version().minor);
  copy.set_stream_origin(source);
  for (const auto& [id, object] : objects) copy.set_object(id, object);
  copy.set_next_object_number(source.next_object_number());
  Dictionary trailer;
  if (every_reference) {
    for (const auto& [key, value] : source.trailer()) {
      if (value.as_ref()) trailer.insert(key, value);
    }
  }
  trailer.set("Root", *source.trailer().get("Root"));
  copy.set_trailer(trailer);
  const fs::path out = dir / "copied.pdf";
  Result<void> saved = copy.save_as("\n", out);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  return out;
}

// The objects of `objects` that `trailer` reaches through references: what
// a new file made from them holds.
std::map<Id, Object> reached(const std::map<Id, Object>& objects, const Dictionary& trailer) {
  std::map<Id, Object> out;
  std::vector<const Object*> todo;
  for (const auto& [key, value] : trailer) todo.push_back(&value);
  while (!todo.empty()) {
    const Object* object = todo.back();
    todo.pop_back();
    if (std::optional<Id> id = object->as_ref()) {
      auto found = objects.find(*id);
      if (found != objects.end() && out.emplace(*id, found->second).second) {
        todo.push_back(&found->second);
      }
    } else if (const Array* array = object->as_array()) {
      for (const Object& item : *array) todo.push_back(&item);
    } else if (const Dictionary* dictionary = object->as_dictionary()) {
      for (const auto& [key, value] : *dictionary) todo.push_back(&value);
    } else if (const Stream* stream = object->as_stream()) {
      for (const auto& [key, value] : stream->dictionary) todo.push_back(&value);
    }
  }
  return out;
}

// The texts of qpdf's warnings, without the file and the place.
std::set<std::string> warning_texts(const std::string& output) {
  std::set<std::string> texts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WARNING: ", 0) != 0) continue;
    const std::size_t at = line.rfind(": ");
    texts.insert(line.substr(at + 2));
  }
  return texts;
}

// qpdf checks `path` without an error or a warning (other than those in
// `allowed`), and every object of `before` reads from it as it read from
// the source.
void expect_saved_reads_the_same(const fs::path& path, const std::map<Id, Object>& before,
                                 const Document& source,
                                 const std::set<std::string>& allowed = {}) {
  SCOPED_TRACE(path.filename().string());
  const auto check = corvel::testing::qpdf_check(path);
  const std::set<std::string> warnings = warning_texts(check.output);
  const bool only_allowed = std::includes(allowed.begin(), allowed.end(), warnings.begin(),
                                          warnings.end());
  EXPECT_TRUE(check.status == 0 || (check.status == 3 && only_allowed)) << check.output;
  auto again = Document::open(path);
  ASSERT_TRUE(again.has_value()) << again.error().render();
  for (const auto& [id, object] : before) {
    auto read = again->get_object(id);
    ASSERT_TRUE(read.has_value()) << id.to_string() << ": " << read.error().render();
    EXPECT_EQ(shown_object(*again, *read), shown_object(source, object)) << id.to_string();
  }
}

// Its object stream's members start inside one another (object 8 at an
// offset inside object 7's "12345678"): each is read at its own offset,
// under the number the cross-reference stream gives it.
TEST(CorpusFiles, NoSpaceCompressedObject) {
  const auto shared = corvel::testing::shared_path("corpus/qpdf/no-space-compressed-object.pdf");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  CaptureSink sink(Level::Warn);
  auto doc = Document::open(shared.path);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  const std::map<Id, Object> objects = readable_objects(*doc);
  EXPECT_TRUE(sink.records().empty()) << sink.records().front().message;
  // The values qpdf --json=2 shows.
  const std::map<std::uint32_t, std::string> expected = {
      {2, "<</Type/Catalog\n/Pages 3 0 R\n/QTest[7 0 R 8 0 R 9 0 R 10 0 R]>>"},
      {3, "<</Type/Pages\n/Count 1\n/Kids[4 0 R]>>"},
      {6, "[/PDF\n/Text]"},
      {7, "12345678"},
      {8, "5678"},
      {9, "(orig-3)"},
      {10, "(orig-4)"},
      {12, "44"},
  };
  for (const auto& [number, text] : expected) {
    ASSERT_TRUE(objects.contains(Id{number, 0})) << number;
    EXPECT_EQ(objects.at(Id{number, 0}).fmt_display(), text) << number;
  }
  EXPECT_EQ(objects.size(), 11u);  // 13 numbers in use, two of them the object and cross-reference streams
  const fs::path dir = corvel::testing::fresh_dir("corpus_no_space");
  const fs::path copied = copy_all(*doc, objects, dir);
  expect_saved_reads_the_same(copied, objects, *doc);
  const fs::path appended = append_all_objects(*doc, objects, dir);
  auto source = Document::open(shared.path);
  ASSERT_TRUE(source.has_value());
  expect_saved_reads_the_same(appended, objects, *source);
}

// PNG predictor rows of a type beyond 4 pass through unchanged, as qpdf
// decodes them, with one warning per stream naming the first such row and
// its type. Without /Columns a row is one column wide, so both files decode
// to the bytes qpdf --filtered-stream-data gives for the one with
// /Columns 1 (qpdf leaves the other's streams undecoded).
TEST(CorpusFiles, PngRowsOfUnknownTypePassThrough) {
  const auto shared = corvel::testing::shared_path("corpus/qpdf/png-filters-1-column.pdf");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  const fs::path one_column = shared.path;
  const fs::path no_columns = shared.path.parent_path() / "png-filters-no-columns.pdf";
  // The image streams of both files and the first row of an unknown type.
  const std::map<std::uint32_t, std::string> images = {
      {4, "row 2 has type 248"},  {8, "row 2 has type 135"},  {12, "row 2 has type 255"},
      {16, "row 2 has type 8"},   {20, "row 3 has type 8"},   {24, "row 2 has type 135"},
      {28, "row 2 has type 255"}, {32, "row 2 has type 72"},  {36, "row 2 has type 128"},
      {40, "row 2 has type 8"},   {44, "row 3 has type 8"},   {48, "row 13 has type 66"},
  };
  for (const fs::path& file : {one_column, no_columns}) {
    SCOPED_TRACE(file.filename().string());
    auto doc = Document::open(file);
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    for (const auto& [number, row] : images) {
      SCOPED_TRACE(number);
      const auto theirs = corvel::testing::run_tool(
          "qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data " +
          corvel::testing::quoted(one_column) + " 2>/dev/null");
      ASSERT_EQ(theirs.status, 0);
      auto object = doc->get_object(Id{number, 0});
      ASSERT_TRUE(object.has_value() && object->as_stream() != nullptr);
      CaptureSink sink(Level::Warn);
      std::string ours;
      auto decoded = doc->with_decoded_stream("test", *object->as_stream(),
                                              [&](std::string_view piece) {
                                                ours += piece;
                                                return ok();
                                              });
      ASSERT_TRUE(decoded.has_value()) << decoded.error().render();
      // Compared as a flag: a mismatch would print a whole image.
      EXPECT_TRUE(ours == theirs.output) << ours.size() << " bytes, qpdf " << theirs.output.size();
      const auto warnings = sink.messages(Level::Warn);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("PNG predictor: " + row + ","), std::string::npos)
          << warnings[0];
    }
  }
}

// Files whose newest cross-reference section, startxref or trailer cannot
// be read (or whose chain of sections loops or leads to nothing): they are
// scanned for their objects, as qpdf reconstructs them, with a warning, and
// read with qpdf's page count. What is appended to them or copied from them
// is checked clean by qpdf and shows the text qpdf's own rewrite shows.
TEST(CorpusFiles, UnreadableCrossReferenceDataAreRebuilt) {
  const auto shared = corvel::testing::shared_path("corpus/qpdf/bad33.pdf");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  const fs::path folder = shared.path.parent_path();
  const fs::path base = corvel::testing::fresh_dir("corpus_rebuilt");
  for (const char* name : {"bad33.pdf", "bad8.pdf", "global_damaged.pdf",
                           "append-page-content-damaged.pdf", "append-xref-loop.pdf"}) {
    SCOPED_TRACE(name);
    const fs::path file = folder / name;
    const fs::path dir = base / file.stem();
    fs::create_directories(dir);
    CaptureSink sink(Level::Warn);
    auto doc = Document::open(file);
    ASSERT_TRUE(doc.has_value()) << doc.error().render();
    const auto theirs = corvel::testing::run_tool("qpdf --show-npages " +
                                                  corvel::testing::quoted(file) + " 2>/dev/null");
    // A chain that turns back is mended once the page tree needs an object
    // that no section lists.
    auto pages = pdf::get_all_pages(*doc);
    ASSERT_TRUE(pages.has_value()) << pages.error().render();
    EXPECT_TRUE(doc->xref_rebuilt());
    const auto warnings = sink.messages(Level::Warn);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.rfind(file.string() + ": ", 0) == 0;
    }));
    EXPECT_NE(theirs.output.find("\n" + std::to_string(pages->size()) + "\n"), std::string::npos)
        << theirs.output;
    // qpdf's own rewrite of the file, and the damage it keeps beside the
    // cross-reference data (a stream filter that is a string, say): a
    // saved file may keep that too.
    const fs::path rewritten = dir / "qpdf.pdf";
    corvel::testing::run_tool("qpdf " + corvel::testing::quoted(file) + " " +
                              corvel::testing::quoted(rewritten));
    const std::set<std::string> kept =
        warning_texts(corvel::testing::qpdf_check(rewritten).output);
    const std::map<Id, Object> objects = readable_objects(*doc);
    const fs::path copied = copy_all(*doc, objects, dir, true);
    expect_saved_reads_the_same(copied, reached(objects, doc->trailer()), *doc, kept);
    const fs::path appended = append_all_objects(*doc, objects, dir);
    auto source = Document::open(file);
    ASSERT_TRUE(source.has_value());
    expect_saved_reads_the_same(appended, objects, *source, kept);
    // The text of every page, as poppler reads qpdf's rewrite.
    const auto text = [](const fs::path& pdf) {
      return corvel::testing::run_tool("pdftotext -layout " + corvel::testing::quoted(pdf) + " -")
          .output;
    };
    const std::string expected = text(rewritten);
    EXPECT_EQ(text(appended), expected);
    EXPECT_EQ(text(copied), expected);
  }
}

}  // namespace
}  // namespace corvel::cos
