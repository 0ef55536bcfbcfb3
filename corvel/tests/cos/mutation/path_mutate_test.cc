/*
 * Checks edits made at the end of a key path, where the walk may create missing levels, follow
 * references and write changed objects back. Most tests load a fresh one-page document, run one or
 * more edits from a trailer or a separate holder, then fetch the objects again to see where the
 * change landed. Two options steer the walk: create fills in missing levels, and indirect stores
 * new intermediate levels as separate objects. A third, update, keeps the first change within a
 * scope. The last test has qpdf read a saved result.
 */
#include "cos/mutation/path_mutate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logging/log.h"
#include "support/save_docs.h"
#include "support/tool_oracle.h"

namespace corvel::cos {
namespace {

using testing::name;
using testing::num;
using testing::one_page_document;

// A document as read from a file: nothing modified yet.
Document loaded_document(std::uint8_t minor = 4) {
  // A round trip through bytes gives a document without pending changes, which the checks on
  // is_modified and update scopes depend on. The loaded file uses object numbers 1 to 3, so the
  // next free number is 4.
  Result<std::string> bytes = Document::serialize(one_page_document(minor));
  Result<Document> doc =
      Document::from_reader(std::make_unique<MemoryReadWriteSeek>(bytes.value()), "mem");
  EXPECT_TRUE(doc.has_value());
  return std::move(doc).value();
}

// The object must be a dictionary. The result points into it, so a call on a temporary has to be
// used within the same expression.
const Object& at(const Object& object, std::string_view key) {
  const Object* value = object.as_dictionary()->get(key);
  EXPECT_NE(value, nullptr) << key;
  // Static, because the function returns a reference that must stay valid after it returns.
  static const Object kNull;
  return value != nullptr ? *value : kNull;
}

// An edit that puts a name at the end of the path and reports what it found.
auto set_name(std::string_view value, Object* seen = nullptr) {
  // The closure holds a view and a pointer, so the text and the seen object must outlive the edit.
  return [value, seen](Document&, Object& object) -> Result<void> {
    // Copied before the overwrite, so the caller gets the value the walk handed over.
    if (seen != nullptr) *seen = object;
    object = Object::name(value);
    return ok();
  };
}

TEST(MutatePath, CreatesDirectLevelsInTheCatalog) {
  Document doc = loaded_document();
  // Starts as a number so that the later null check proves the edit ran and stored what it was
  // given.
  Object seen = num(1);
  // A copy taken before the edit, for comparison afterwards.
  const Dictionary trailer = doc.trailer();
  logging::CaptureSink log(logging::Level::Trace);
  ASSERT_TRUE(
      doc.mutate_path({"Root", "OCProperties", "D", "AS"}, {.create = true}, set_name("ON", &seen))
          .has_value());
  std::vector<std::string> walk_lines;
  for (const logging::Record& r : log.records()) {
    // Other parts of the library may log at trace level too, so just the records of the walk are
    // compared.
    if (r.target == "corvel::cos::path") walk_lines.push_back(r.message);
  }
  EXPECT_EQ(walk_lines, std::vector<std::string>{"mutating /Root/OCProperties/D/AS"})
      << "one line per call: the walk's own steps log nothing";
  EXPECT_TRUE(seen.is_null()) << "the edit fills a missing last key";
  EXPECT_EQ(doc.trailer(), trailer) << "the catalog changed, not the trailer";
  const Object catalog = doc.get_object(Id{1, 0}).value();
  EXPECT_EQ(at(at(at(catalog, "OCProperties"), "D"), "AS"), name("ON"));
  EXPECT_EQ(doc.next_object_number(), 4u) << "no new object";
}

TEST(MutatePath, IndirectMakesNewObjectsExceptForTheLastKey) {
  Document doc = loaded_document();
  // /AcroForm is missing, so it becomes object 4 and the catalog gets 4 0 R. /Fields is the last
  // key, so its value sits directly inside that object.
  ASSERT_TRUE(doc.mutate_path({"Root", "AcroForm", "Fields"}, {.create = true, .indirect = true},
                              set_name("F"))
                  .has_value());
  const Object catalog = doc.get_object(Id{1, 0}).value();
  EXPECT_EQ(at(catalog, "AcroForm"), Object(Id{4, 0}));
  EXPECT_EQ(at(doc.get_object(Id{4, 0}).value(), "Fields"), name("F"));

  // Through the existing reference: written back, no further object.
  ASSERT_TRUE(doc.mutate_path({"Root", "AcroForm", "Fields"}, {.create = true, .indirect = true},
                              set_name("G"))
                  .has_value());
  EXPECT_EQ(at(doc.get_object(Id{4, 0}).value(), "Fields"), name("G"));
  EXPECT_EQ(doc.next_object_number(), 5u);
}

TEST(MutatePath, MissingKeyWithoutCreateChangesNothing) {
  Document doc = loaded_document();
  bool ran = false;
  // The call succeeds although the edit never runs, so success alone does not tell a caller that
  // something was edited.
  Result<Name> result =
      doc.mutate_path({"Root", "Missing", "X"}, {}, [&](Document&, Object&) -> Result<Name> {
        ran = true;
        return Name("Y");
      });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->as_bytes(), "");
  EXPECT_FALSE(ran);
  // /Type exists but holds a name, which cannot contain /X. Without create it is left as it is
  // instead of being replaced.
  EXPECT_TRUE(doc.mutate_path({"Root", "Type", "X"}, {}, set_name("Z")).has_value());
  EXPECT_FALSE(doc.is_modified()) << "the catalog passed on the way is unchanged";
}

TEST(MutateObjectPath, ValuesThatCannotHoldKeysAreReplaced) {
  Document doc = loaded_document();
  // Each start is a copy because the walk replaces the start value itself with a dictionary before
  // adding /A.
  for (Object start : {Object(Array{num(1)}), num(3), name("N"), Object()}) {
    SCOPED_TRACE(start.fmt_display());
    ASSERT_TRUE(
        mutate_object_path(doc, start, {"A", "B"}, {.create = true}, set_name("V")).has_value());
    EXPECT_EQ(at(at(start, "A"), "B"), name("V"));
  }
}

TEST(MutateObjectPath, StreamsAreWalkedThroughTheirDictionary) {
  Document doc = loaded_document();
  Stream s;
  s.source = StreamSource::in_memory("data");
  Object stream = Object::from_stream(std::move(s));
  ASSERT_TRUE(
      mutate_object_path(doc, stream, {"Filter"}, {.create = true}, set_name("X")).has_value());
  EXPECT_EQ(*stream.as_stream()->dictionary.get("Filter"), name("X"));
  Object handed;
  // An empty path hands the start value straight to the edit, with no descent into the dictionary.
  ASSERT_TRUE(mutate_object_path(doc, stream, {}, {}, [&](Document&, Object& o) -> Result<void> {
                handed = o;
                return ok();
              }).has_value());
  EXPECT_NE(handed.as_stream(), nullptr) << "a stream at the end goes to the edit whole";
}

TEST(MutatePath, DanglingReferences) {
  {
    Document doc = loaded_document();
    Dictionary holder{{Name("X"), Object(Id{9, 0})}};
    // With create alone, the missing object 9 is filled in under its own number, so the holder's
    // reference stays correct without a change.
    ASSERT_TRUE(mutate_path(doc, holder, {"X", "Y"}, {.create = true}, set_name("V")).has_value());
    EXPECT_EQ(*holder.get("X"), Object(Id{9, 0}));
    EXPECT_EQ(at(doc.get_object(Id{9, 0}).value(), "Y"), name("V"));
  }
  {
    Document doc = loaded_document();
    Dictionary holder{{Name("X"), Object(Id{9, 0})}};
    ASSERT_TRUE(
        mutate_path(doc, holder, {"X", "Y"}, {.create = true, .indirect = true}, set_name("V"))
            .has_value());
    // The walk takes one number for /X and none for the last key, so the newest object is one
    // below the next free number.
    const Id made{doc.next_object_number() - 1, 0};
    EXPECT_EQ(*holder.get("X"), Object(made)) << "the parent points at the new object";
    EXPECT_EQ(at(doc.get_object(made).value(), "Y"), name("V"));
    EXPECT_TRUE(doc.get_object(Id{9, 0}).value().is_null());
  }
}

TEST(MutatePath, ReferenceToReferenceIsShortened) {
  Document doc = loaded_document();
  doc.set_object(Id{5, 0}, Object(Id{6, 0}));
  doc.set_object(Id{6, 0}, Dictionary{{Name("K"), num(1)}});
  Dictionary holder{{Name("X"), Object(Id{5, 0})}};
  // The walk goes from 5 0 R through 6 0 R to the dictionary. It then points /X straight at object
  // 6, while object 5 keeps its reference for others that may use it.
  ASSERT_TRUE(mutate_path(doc, holder, {"X", "K"}, {}, [](Document&, Object& o) -> Result<void> {
                o = num(2);
                return ok();
              }).has_value());
  EXPECT_EQ(*holder.get("X"), Object(Id{6, 0}));
  EXPECT_EQ(doc.get_object(Id{5, 0}).value(), Object(Id{6, 0}));
  EXPECT_EQ(at(doc.get_object(Id{6, 0}).value(), "K"), num(2));
}

TEST(MutatePath, CircularReferencesFailInsteadOfHanging) {
  Document doc = loaded_document();
  doc.set_object(Id{5, 0}, Object(Id{6, 0}));
  doc.set_object(Id{6, 0}, Object(Id{5, 0}));
  Dictionary holder{{Name("X"), Object(Id{5, 0})}};
  // Setting create does not help here: a cycle is an error, not a missing value to fill in.
  Result<void> r = mutate_path(doc, holder, {"X", "K"}, {.create = true}, set_name("V"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
}

TEST(MutatePath, FailedEditKeepsTheNumberItTook) {
  Document doc = loaded_document();
  Dictionary holder{{Name("X"), num(1)}};
  const std::uint32_t next = doc.next_object_number();
  // The number 1 under /X cannot hold /Y, so a new object is needed and its number is taken before
  // the edit runs. On failure neither that object nor the reference to it is stored, which leaves
  // a gap in the numbering.
  Result<void> r = mutate_path(doc, holder, {"X", "Y"}, {.create = true, .indirect = true},
                               [](Document&, Object&) -> Result<void> { return Error::msg("no"); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "no");
  EXPECT_EQ(doc.next_object_number(), next + 1);
  EXPECT_EQ(*holder.get("X"), num(1));
  EXPECT_TRUE(doc.get_object(Id{next, 0}).value().is_null());

  // A key the walk inserted before the failure stays, as Null.
  Dictionary empty;
  // The dictionary being built for /X is not stored when the edit fails, so /X holds null and /Y
  // is lost.
  ASSERT_FALSE(
      mutate_path(doc, empty, {"X", "Y"}, {.create = true}, [](Document&, Object&) -> Result<void> {
        return Error::msg("no");
      }).has_value());
  ASSERT_NE(empty.get("X"), nullptr);
  EXPECT_TRUE(empty.get("X")->is_null());
}

TEST(MutatePath, NullLeftByTheEditStaysAsAnEntry) {
  Document doc = loaded_document();
  Dictionary holder;
  ASSERT_TRUE(
      mutate_path(doc, holder, {"K"}, {.create = true}, [](Document&, Object&) -> Result<void> {
        return ok();
      }).has_value());
  // A null pointer would mean the key is absent. The walk does not remove an entry just because
  // the edit left it null.
  ASSERT_NE(holder.get("K"), nullptr);
  EXPECT_TRUE(holder.get("K")->is_null());
}

TEST(MutatePath, UpdateKeepsTheFirstChangeWithinOneScope) {
  Document doc = loaded_document();
  const MutateOptions update{.update = true};
  auto rotate_to = [&](double degrees) {
    return doc.mutate_path({"Root", "Pages", "Rotate"}, update,
                           [degrees](Document&, Object& o) -> Result<void> {
                             o = num(degrees);
                             return ok();
                           });
  };
  // Create the key first so that the walk reaches it without `create`.
  Object pages = doc.get_object(Id{2, 0}).value();
  // This changes a separate copy, so set_object has to put it back into the document.
  pages.as_dictionary()->insert(Name("Rotate"), num(0));
  doc.set_object(Id{2, 0}, pages);
  // Storing /Rotate above already changed object 2. Without a new scope, that would count as the
  // first change and the edit to 90 would be dropped.
  doc.begin_update_scope();
  ASSERT_TRUE(rotate_to(90).has_value());
  // The call reports success even though its change is discarded, so callers cannot detect a
  // skipped update from the result.
  ASSERT_TRUE(rotate_to(180).has_value());
  EXPECT_EQ(at(doc.get_object(Id{2, 0}).value(), "Rotate"), num(90)) << "first change wins";
  // The next step starts a new scope: its change applies too.
  doc.begin_update_scope();
  ASSERT_TRUE(rotate_to(270).has_value());
  EXPECT_EQ(at(doc.get_object(Id{2, 0}).value(), "Rotate"), num(270));
}

TEST(MutatePath, QpdfSeesTheCreatedStructure) {
  Document doc = loaded_document(7);
  ASSERT_TRUE(
      doc.mutate_path({"Root", "OCProperties", "D", "BaseState"}, {.create = true}, set_name("OFF"))
          .has_value());
  // Read before the edit that takes this number. The /OCProperties levels above are direct and use
  // none.
  const std::string form = std::to_string(doc.next_object_number()) + " 0 R";
  ASSERT_TRUE(doc.mutate_path({"Root", "AcroForm", "NeedAppearances"},
                              {.create = true, .indirect = true},
                              [](Document&, Object& o) -> Result<void> {
                                o = Object::boolean(true);
                                return ok();
                              })
                  .has_value());
  const auto dir = testing::fresh_dir("mutate_json");
  ASSERT_TRUE(doc.save_as("\n", dir / "out.pdf").has_value());
  const testing::ToolRun json =
      testing::run_tool("qpdf --json=2 --json-key=qpdf " + testing::quoted(dir / "out.pdf"));
  // qpdf also exits with a nonzero status for warnings, so zero means it read the file without
  // complaint.
  ASSERT_EQ(json.status, 0) << json.output;
  // An opening brace shows a direct dictionary, whereas /AcroForm below must appear as a reference
  // string because it was created with indirect.
  EXPECT_NE(json.output.find("\"/OCProperties\": {\n"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"/BaseState\": \"/OFF\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"/AcroForm\": \"" + form + "\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"/NeedAppearances\": true"), std::string::npos) << json.output;
}

}  // namespace
}  // namespace corvel::cos
