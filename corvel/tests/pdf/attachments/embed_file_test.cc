/*
 * Checks how a file is attached to a PDF through the catalog's /Names /EmbeddedFiles tree, and how
 * that name tree finds and takes keys. The embedding tests start from a one-page document,
 * sometimes with a tree built into its catalog, call embed_file, and inspect the objects in memory
 * before the document is moved into a serializer and written to disk. qpdf then checks the file,
 * lists its attachments and extracts their data, so the result is also judged by a second PDF
 * implementation. The name tree tests work on the tree functions directly, with small hand-made
 * nodes and no file written.
 */
#include "pdf/attachments/embed_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cos/filters/stream.h"
#include "cos/objects/text_string.h"
#include "pdf/attachments/name_tree.h"
#include "support/save_docs.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Id;
using cos::Name;
using cos::Object;
using cos::ParensString;

// The bytes go in as given, with no text encoding applied, so an expected string has to be spelled
// in the bytes the PDF should hold.
Object str(std::string_view s) { return ParensString{std::string(s)}; }
Object ref(std::uint32_t n) { return Object(Id{n, 0}); }

// A one-page document whose catalog (object 1) gets /Names << /EmbeddedFiles
// tree >>, `tree` building the tree and returning what goes there.
cos::Document with_tree(const std::function<Object(cos::Document&)>& tree) {
  cos::Document doc = testing::one_page_document(4);
  // The builder runs before the catalog is changed, because the value it returns may refer to
  // objects that it has just added to the document.
  Object root_value = tree(doc);
  auto catalog = doc.get_object(Id{1, 0});
  catalog->as_dictionary()->set("Names", Dictionary{{Name("EmbeddedFiles"), root_value}});
  doc.set_object(Id{1, 0}, std::move(*catalog));
  return doc;
}

// An attachment with its /Filespec dictionary, returning that dictionary's Id.
Id attachment(cos::Document& doc, std::string_view name, std::string_view data) {
  // The stream is added first because the /EF entry below needs its Id. One byte string serves as
  // both /F and /UF, which suits the plain ASCII names used here; a name beyond that would need
  // two encodings.
  const Id stream = doc.add_object(Object::from_stream(cos::new_stream(data)));
  return doc.add_object(Dictionary{{Name("Type"), Object::name("Filespec")},
                                   {Name("EF"), Dictionary{{Name("F"), Object(stream)}}},
                                   {Name("F"), str(name)},
                                   {Name("UF"), str(name)}});
}

// The listing is taken once, when the file is written, while the data of an attachment are
// extracted on request through the path.
struct Written {
  std::filesystem::path path;
  std::string list;  // qpdf --list-attachments
};

// Takes the document by value and consumes it, so a test has to read what it needs from the
// objects before moving the document in here. The checks are EXPECT and not ASSERT because gtest's
// ASSERT macros return without a value and do not compile in a function that returns one.
Written write(cos::Document doc, const std::string& name) {
  auto bytes = cos::Document::serialize(std::move(doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  const auto path = testing::fresh_dir("embedfile") / (name + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the path.
  std::ofstream(path, std::ios::binary) << bytes.value_or("");
  const testing::ToolRun check = testing::qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
  return {path, testing::run_tool("qpdf --list-attachments " + testing::quoted(path)).output};
}

// The key is put between single quotes for the shell, so it must not contain one itself.
std::string shown_attachment(const Written& w, std::string_view key) {
  return testing::run_tool("qpdf --show-attachment='" + std::string(key) + "' " +
                           testing::quoted(w.path))
      .output;
}

// The attachment names qpdf lists, in its order.
std::vector<std::string> listed(const Written& w) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < w.list.size()) {
    // On a last line without a line break, end is npos; the count passed to substr is then far too
    // large, and substr cuts it to the rest of the text.
    const std::size_t end = w.list.find('\n', at);
    const std::string line = w.list.substr(at, end - at);
    // Only lines with an arrow name an attachment: "a.txt -> 8,0" gives "a.txt", and a line
    // without one is skipped.
    const std::size_t arrow = line.find(" -> ");
    if (arrow != std::string::npos) names.push_back(line.substr(0, arrow));
    at = end == std::string::npos ? w.list.size() : end + 1;
  }
  return names;
}

// Has inner line breaks but none at the end, so comparing the extracted data exactly would show a
// line ending that was changed or added.
const std::string kSteps = "[\n  {\n    \"kind\": \"Grid\"\n  }\n]";

TEST(EmbedFile, NewTreeInADocumentWithoutOne) {
  cos::Document doc = testing::one_page_document(4);
  // Read before embedding, since the expected numbers count up from it: n is the data stream, n +
  // 1 the /Names dictionary, n + 2 the tree root and n + 3 the /Filespec. If n were 5, the
  // /Filespec would be object 8.
  const std::uint32_t n = doc.next_object_number();
  ASSERT_TRUE(embed_file(doc, "TavelkinSteps.json", kSteps).has_value());
  EXPECT_EQ(*doc.get_object(Id{1, 0})->as_dictionary()->get("Names"), ref(n + 1));
  EXPECT_EQ(*doc.get_object(Id{n + 1, 0}),
            Object(Dictionary{{Name("EmbeddedFiles"), ref(n + 2)}}));
  EXPECT_EQ(*doc.get_object(Id{n + 2, 0}),
            Object(Dictionary{{Name("Names"), Array{str("TavelkinSteps.json"), ref(n + 3)}}}));
  const Object spec = *doc.get_object(Id{n + 3, 0});
  EXPECT_EQ(spec, Object(Dictionary{{Name("Type"), Object::name("Filespec")},
                                    {Name("EF"), Dictionary{{Name("F"), ref(n)}}},
                                    {Name("F"), str("TavelkinSteps.json")},
                                    {Name("UF"), str("TavelkinSteps.json")}}));
  const Object stream = *doc.get_object(Id{n, 0});
  ASSERT_NE(stream.as_stream(), nullptr);
  EXPECT_EQ(stream.as_stream()->dictionary.size(), 2u);  // /Filter and /Length only

  const Written w = write(std::move(doc), "new");
  EXPECT_EQ(listed(w), std::vector<std::string>{"TavelkinSteps.json"}) << w.list;
  EXPECT_EQ(shown_attachment(w, "TavelkinSteps.json"), kSteps);
}

TEST(EmbedFile, EmptyDataIsAZlibStream) {
  cos::Document doc = testing::one_page_document(4);
  const std::uint32_t n = doc.next_object_number();
  ASSERT_TRUE(embed_file(doc, "empty.txt", "").has_value());
  const Object stream = *doc.get_object(Id{n, 0});
  // This reference points into the local copy named stream, which therefore has to outlive the
  // checks on it.
  const auto& memory = stream.as_stream()->source.as_memory()->bytes;
  // A zlib stream carries a header and a checksum even when no data go in, so the stored bytes are
  // not empty and /Length counts them, not the zero bytes of input.
  EXPECT_FALSE(memory.empty());
  EXPECT_EQ(*stream.as_stream()->dictionary.get("Length"),
            Object::number(static_cast<double>(memory.size())));
  const Written w = write(std::move(doc), "empty");
  EXPECT_EQ(shown_attachment(w, "empty.txt"), "");
}

// Every shape of existing tree keeps its attachments, and the new one is
// listed beside them; an equal key is replaced, not doubled.
TEST(EmbedFile, ExistingTreesKeepTheirAttachments) {
  struct Case {
    const char* name;
    std::function<Object(cos::Document&)> tree;
    std::vector<std::string> expected;
  };
  // Expected names are in byte order, in which "T" (0x54) comes before "a" (0x61), so the new key
  // is listed first in each tree that has others.
  const Case cases[] = {
      {"names", [](cos::Document& d) {
         const Id a = attachment(d, "a.txt", "A"), z = attachment(d, "z.txt", "Z");
         return ref(d.add_object(Dictionary{{Name("Names"), Array{str("a.txt"), Object(a),
                                                                  str("z.txt"), Object(z)}}}).index);
       }, {"TavelkinSteps.json", "a.txt", "z.txt"}},
      {"names by reference", [](cos::Document& d) {
         const Id a = attachment(d, "a.txt", "A");
         const Id names = d.add_object(Array{str("a.txt"), Object(a)});
         return ref(d.add_object(Dictionary{{Name("Names"), Object(names)}}).index);
       }, {"TavelkinSteps.json", "a.txt"}},
      {"direct root", [](cos::Document& d) {
         // Here the root lies directly inside the catalog's /Names dictionary and has no Id of its
         // own, although name_tree_insert is addressed by the Id of a root.
         const Id a = attachment(d, "a.txt", "A");
         return Object(Dictionary{{Name("Names"), Array{str("a.txt"), Object(a)}}});
       }, {"TavelkinSteps.json", "a.txt"}},
      {"kids", [](cos::Document& d) {
         const Id a = attachment(d, "a.txt", "A"), c = attachment(d, "c.txt", "C");
         const Id x = attachment(d, "x.txt", "X"), z = attachment(d, "z.txt", "Z");
         // The new key sorts below both kids' limits, so it falls outside every range the tree
         // declares.
         const Id k1 = d.add_object(Dictionary{{Name("Limits"), Array{str("a.txt"), str("c.txt")}},
                                               {Name("Names"), Array{str("a.txt"), Object(a),
                                                                     str("c.txt"), Object(c)}}});
         const Id k2 = d.add_object(Dictionary{{Name("Limits"), Array{str("x.txt"), str("z.txt")}},
                                               {Name("Names"), Array{str("x.txt"), Object(x),
                                                                     str("z.txt"), Object(z)}}});
         return ref(d.add_object(Dictionary{{Name("Kids"), Array{Object(k1), Object(k2)}}}).index);
       }, {"TavelkinSteps.json", "a.txt", "c.txt", "x.txt", "z.txt"}},
      {"equal key", [](cos::Document& d) {
         const Id old = attachment(d, "TavelkinSteps.json", "old steps");
         return ref(d.add_object(Dictionary{{Name("Names"), Array{str("TavelkinSteps.json"),
                                                                  Object(old)}}}).index);
       }, {"TavelkinSteps.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = with_tree(c.tree);
    Result<void> r = embed_file(doc, "TavelkinSteps.json", kSteps);
    ASSERT_TRUE(r.has_value()) << r.error().render();
    const Written w = write(std::move(doc), c.name);
    EXPECT_EQ(listed(w), c.expected) << w.list;
    // In the equal key case this tells the replacement from the entry it replaced, whose data were
    // "old steps".
    EXPECT_EQ(shown_attachment(w, "TavelkinSteps.json"), kSteps);
    // The equal key case expects a single name and has no a.txt; every other case has one.
    if (c.expected.size() > 1) {
      EXPECT_EQ(shown_attachment(w, "a.txt"), "A");
    }
  }
}

TEST(EmbedFile, NamesOutsidePdfDocEncoding) {
  // The euro sign has a PDFDocEncoding byte, 0xA0, but the Chinese character has none. In /F the
  // first becomes that byte and the second an underscore, while /UF keeps both as UTF-16.
  const std::string name = "Schritte \u20ac \u6f22.json";
  cos::Document doc = testing::one_page_document(4);
  const std::uint32_t n = doc.next_object_number();
  ASSERT_TRUE(embed_file(doc, name, "x").has_value());
  const Dictionary spec = *doc.get_object(Id{n + 3, 0})->as_dictionary();
  EXPECT_EQ(*spec.get("F"), str("Schritte \xa0 _.json"));
  const std::string utf16 = cos::text_string_from_str(name);
  // These two bytes are the big-endian byte order mark by which a PDF text string is known to be
  // UTF-16.
  EXPECT_EQ(utf16.substr(0, 2), "\xfe\xff");
  EXPECT_EQ(*spec.get("UF"), str(utf16));
  const Written w = write(std::move(doc), "unicode");
  EXPECT_EQ(listed(w), std::vector<std::string>{name}) << w.list;
  EXPECT_EQ(shown_attachment(w, name), "x");
}

// The position is that of the first key not less than the wanted one, counted in elements and not
// in pairs: "m.json" between "a.txt" and "z.txt" gives 2, the place of "z.txt". If every key is
// less, it is the element count. Stride 2 steps over the values of a /Names array; stride 1 fits a
// plain list of keys such as /Limits. Names and hex strings are compared by their bytes as well.
TEST(NameTree, KeyPosition) {
  struct Case {
    std::vector<Object> elements;
    std::size_t stride;
    std::string key;
    std::size_t expected;
  };
  const Case cases[] = {
      {{}, 2, "a", 0},
      {{str("a.txt"), ref(1), str("z.txt"), ref(2)}, 2, "m.json", 2},
      {{str("a.txt"), ref(1), str("z.txt"), ref(2)}, 2, "a.txt", 0},
      {{str("ab"), str("b")}, 1, "abc", 1},
      {{str("abc"), str("b")}, 1, "ab", 0},
      {{Object::name("foo"), ref(1), Object(cos::HexString{"zz"}), ref(2)}, 2, "goo", 2},
      {{str("b"), str("d")}, 1, "e", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = name_tree_key_position(c.elements, c.stride, c.key);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.expected);
  }
  // A key that is not a string or a name makes the whole call fail; it is not skipped.
  auto bad = name_tree_key_position(std::vector<Object>{Object::number(1)}, 1, "a");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().render(), "Bad name tree.");
}

// Keys pass kids whose limits lie below them, and limits widen on the way.
TEST(NameTree, InsertWidensLimitsOfTheKidThatTakesTheKey) {
  struct Case {
    std::string key;
    Object k1_limits, k2_limits;
    std::size_t k1_pairs, k2_pairs;
  };
  // The kids start with limits [b d] and [f h]. "a" lies below both and goes to the first; "e"
  // lies in the gap and goes to the second, whose lower limit drops to "e"; "z" lies above both
  // and goes to the last. Only the limit that was passed moves: after "a" the first kid has [a d],
  // although its largest key is "c".
  const Case cases[] = {
      {"a", Array{str("a"), str("d")}, Array{str("f"), str("h")}, 2, 1},
      {"e", Array{str("b"), str("d")}, Array{str("e"), str("h")}, 1, 2},
      {"z", Array{str("b"), str("d")}, Array{str("f"), str("z")}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    cos::Document doc = testing::one_page_document(4);
    const Id k1 = doc.add_object(Dictionary{{Name("Limits"), Array{str("b"), str("d")}},
                                            {Name("Names"), Array{str("c"), ref(3)}}});
    const Id k2 = doc.add_object(Dictionary{{Name("Limits"), Array{str("f"), str("h")}},
                                            {Name("Names"), Array{str("g"), ref(3)}}});
    const Id root = doc.add_object(Dictionary{{Name("Kids"), Array{Object(k1), Object(k2)}}});
    ASSERT_TRUE(name_tree_insert(doc, root, c.key, Id{2, 0}).has_value());
    const Dictionary n1 = *doc.get_object(k1)->as_dictionary();
    const Dictionary n2 = *doc.get_object(k2)->as_dictionary();
    EXPECT_EQ(*n1.get("Limits"), c.k1_limits);
    EXPECT_EQ(*n2.get("Limits"), c.k2_limits);
    // Each pair takes two array elements, a key and its value.
    EXPECT_EQ(n1.get("Names")->as_array()->size(), 2 * c.k1_pairs);
    EXPECT_EQ(n2.get("Names")->as_array()->size(), 2 * c.k2_pairs);
    // A root with /Kids must pass the key down and not gain /Names of its own.
    EXPECT_FALSE(doc.get_object(root)->as_dictionary()->contains("Names"));
  }
}

TEST(NameTree, MalformedTreesAreRefused) {
  struct Case {
    const char* name;
    std::function<Id(cos::Document&)> root;
  };
  // Each root breaks one rule: limits need two ends, names come in pairs, kids are references, and
  // a node is an existing dictionary. A root with neither /Names nor /Kids is refused too, as
  // there is nowhere to put the pair.
  const Case cases[] = {
      {"empty limits", [](cos::Document& d) {
         return d.add_object(Dictionary{{Name("Limits"), Array{}}, {Name("Names"), Array{}}});
       }},
      {"odd names", [](cos::Document& d) {
         return d.add_object(Dictionary{{Name("Names"), Array{str("a"), ref(3), str("b")}}});
       }},
      {"direct kid", [](cos::Document& d) {
         return d.add_object(Dictionary{{Name("Kids"), Array{Object(Dictionary{})}}});
       }},
      {"not a dictionary", [](cos::Document& d) { return d.add_object(Object::number(5)); }},
      {"missing node", [](cos::Document&) { return Id{999, 0}; }},
      {"no pairs anywhere", [](cos::Document& d) { return d.add_object(Dictionary{}); }},
      {"cycle", [](cos::Document& d) {
         // The number is taken before the object exists, so the node added next lists itself as
         // its kid. The insertion has to end with an error here and not descend forever.
         const Id self{d.next_object_number(), 0};
         return d.add_object(Dictionary{{Name("Kids"), Array{Object(self)}}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = testing::one_page_document(4);
    const Id root = c.root(doc);
    Result<void> r = name_tree_insert(doc, root, "k", Id{2, 0});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), "Bad name tree.");
  }
}

}  // namespace
}  // namespace corvel::pdf
