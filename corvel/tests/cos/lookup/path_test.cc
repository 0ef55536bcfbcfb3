/*
 * Checks typed lookups along a path of keys, and edits applied to each element of an array,
 * against small documents built in memory. A lookup starts at a dictionary or object, resolves the
 * references it meets through the document, and converts the final value to the requested type or
 * fails with a mismatch error. Expected errors are compared as rendered text, so wording matters.
 * Log assertions need the capturing sink to exist before the call under test.
 */
#include "cos/lookup/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "cos/document/document.h"
#include "cos/mutation/mutate_each.h"
#include "logging/log.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;

Dictionary dict(std::initializer_list<std::pair<std::string_view, Object>> entries) {
  Dictionary d;
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

// Takes the type names as they appear in messages, such as "f64" for a lookup of double, not the
// C++ spelling.
Error mismatch(const char* expected, const char* found) {
  return Error::pdf(PdfError::type_mismatch(expected, found));
}

// A document holding: 1 = catalog << /Pages 2 0 R >>, 2 = << /Count 3 /Kids [..] >>,
// 3 = 4 0 R (a reference to a reference), 4 = << /A 1 >>, 5 = 6 0 R, 6 = 5 0 R (a cycle),
// 7 = a stream whose dictionary has /Resources << /Font 8 >>, 8 = (hex name) as hex string.
struct Fixture {
  Document doc = Document::new_document(1, 7);
  Dictionary trailer;
  Fixture() {
    // Objects are numbered from 1 in the order they are added, and the references here and in the
    // tests hard-code those numbers. Add new objects at the end, or every later number shifts.
    doc.add_object(dict({{"Pages", Object::ref(2, 0)}}));
    doc.add_object(dict({{"Count", Object::number(3)}, {"Kids", Array{Object::ref(4, 0)}}}));
    doc.add_object(Object::ref(4, 0));
    doc.add_object(dict({{"A", Object::number(1)}}));
    doc.add_object(Object::ref(6, 0));
    doc.add_object(Object::ref(5, 0));
    Stream s{dict({{"Resources", dict({{"Font", Object::number(8)}})}}),
             StreamSource::in_memory("x")};
    doc.add_object(Object::from_stream(std::move(s)));
    doc.add_object(dict({{"Name", HexString{"Cut"}}}));
    // The starting point of the lookups, kept apart from the document. /Gone names object 99,
    // which is not added, and /Str ends in a byte that is not valid UTF-8. AbsentValues expects
    // the full printed form, so a new key changes that text too.
    trailer = dict({{"Root", Object::ref(1, 0)},
                    {"Ref", Object::ref(3, 0)},
                    {"Loop", Object::ref(5, 0)},
                    {"Stream", Object::ref(7, 0)},
                    {"Name", Object::name("N")},
                    {"Str", ParensString{"s\xff"}},
                    {"Bool", Object::boolean(true)},
                    {"Arr", Array{Object::number(1)}},
                    {"Gone", Object::ref(99, 0)},
                    {"D", dict({{"X", Object::number(1)}})}});
  }
};

template <class T>
void expect_error(const Result<T>& r, const Error& expected) {
  // The assertion returns from this helper alone, which keeps error() from being called on a
  // success; the calling test carries on.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), expected.render());
}

TEST(GetPath, FollowsReferencesAtEveryKey) {
  Fixture f;
  CaptureSink sink(Level::Trace);
  auto count = get_path<Usize>(f.doc, f.trailer, {"Root", "Pages", "Count"});
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 3u);
  EXPECT_TRUE(sink.contains(Level::Trace, "looking up /Root/Pages/Count"));
}

// The requested type decides what happens to a reference under the last key: Object and Id receive
// the reference itself, while other types resolve it by one step.
TEST(GetPath, LastReferenceByTarget) {
  Fixture f;
  EXPECT_EQ(*get_path<Object>(f.doc, f.trailer, {"Root"}), Object::ref(1, 0));
  EXPECT_EQ(*get_path<Id>(f.doc, f.trailer, {"Root"}), (Id{1, 0}));
  EXPECT_TRUE(get_path<Dictionary>(f.doc, f.trailer, {"Root"})->contains("Pages"));
  CaptureSink sink(Level::Warn);
  // /Ref is 3 0 R and object 3 is itself 4 0 R, so one step still leaves a reference, not a
  // dictionary.
  expect_error(get_path<Dictionary>(f.doc, f.trailer, {"Ref"}),
               mismatch("corvel::cos::dictionary::Dictionary", "indirect reference"));
  EXPECT_EQ(sink.messages(Level::Warn),
            std::vector<std::string>{
                "expected corvel::cos::dictionary::Dictionary, found indirect reference"});
  // The same chain in the middle of a path is followed to its end.
  EXPECT_EQ(*get_path<double>(f.doc, f.trailer, {"Ref", "A"}), 1);
}

// Counts the objects fetched through it.
struct CountingResolver final : Resolver {
  // Held by reference, so the document must outlive the resolver.
  const Document& doc;
  mutable int fetched = 0;
  explicit CountingResolver(const Document& d) : doc(d) {}
  Result<Object> get_object(Id id) const override {
    ++fetched;
    return doc.get_object(id);
  }
};

TEST(GetPath, ReferenceTargetsDoNotFetch) {
  Fixture f;
  CountingResolver resolver(f.doc);
  EXPECT_EQ(*get_path<Id>(resolver, f.trailer, {"Root"}), (Id{1, 0}));
  EXPECT_EQ(*get_path<Object>(resolver, f.trailer, {"Root"}), Object::ref(1, 0));
  // The counter is never reset: zero here covers both lookups above, and the Dictionary lookup
  // below raises it to one.
  EXPECT_EQ(resolver.fetched, 0);
  EXPECT_TRUE(get_path<Dictionary>(resolver, f.trailer, {"Root"}).has_value());
  EXPECT_EQ(resolver.fetched, 1);
}

TEST(GetPath, AbsentValues) {
  Fixture f;
  CaptureSink sink(Level::Debug);
  expect_error(get_path<double>(f.doc, f.trailer, {"Missing"}), mismatch("f64", "null"));
  EXPECT_TRUE(get_path<Object>(f.doc, f.trailer, {"Missing"})->is_null());
  // An array has no keys, so asking it for /Count counts as an absent value instead of a wrong
  // kind. That is why it logs at debug level and not as a warning.
  expect_error(get_path<Usize>(f.doc, f.trailer, {"Arr", "Count"}), mismatch("usize", "null"));
  expect_error(get_path<double>(f.doc, f.trailer, {"Gone"}), mismatch("f64", "null"));
  EXPECT_TRUE(sink.messages(Level::Warn).empty());
  const auto debug = sink.messages(Level::Debug);
  ASSERT_GE(debug.size(), 3u);
  // Keys print in sorted order, not in the order the fixture lists them. The byte FF in /Str
  // appears as the character U+00FF, which is C3 BF in UTF-8.
  EXPECT_EQ(debug[0],
            "failed to find /Missing in <</Arr[1]\n/Bool true\n/D<</X 1>>\n/Gone 99 0 R\n"
            "/Loop 5 0 R\n/Name/N\n/Ref 3 0 R\n/Root 1 0 R\n/Str(s\xC3\xBF)\n/Stream 7 0 R>>");
  // Index 1 belongs to the Object lookup of /Missing, which logs the failure even though it
  // succeeds with null.
  EXPECT_EQ(debug[2], "failed to find /Count in [1]");
}

TEST(GetPath, WrongKindsWarnAndFail) {
  Fixture f;
  // Reduces results of different types to one Error, so the cases fit in one table. An unexpected
  // success becomes "no error" and fails the comparison.
  auto error_of = [](auto result) {
    return result.has_value() ? Error::msg("no error") : std::move(result).error();
  };
  struct Case {
    // Deferred so that the lookup runs after the loop has created its sink.
    std::function<Error()> lookup;
    const char* expected;
    const char* found;
  };
  // /Stream fails here because a stream as the final value does not pass for a dictionary,
  // although a path may continue through one.
  const Case cases[] = {
      {[&] { return error_of(get_path<double>(f.doc, f.trailer, {"Name"})); }, "f64", "/name"},
      {[&] { return error_of(get_path<std::uint32_t>(f.doc, f.trailer, {"Str"})); }, "u32",
       "string"},
      {[&] { return error_of(get_path<std::uint32_t>(f.doc, f.trailer, {"Bool"})); }, "u32",
       "bool"},
      {[&] { return error_of(get_path<Id>(f.doc, f.trailer, {"D"})); }, "corvel::cos::Id",
       "dictionary"},
      {[&] { return error_of(get_path<Text>(f.doc, f.trailer, {"Name"})); }, "String", "/name"},
      {[&] { return error_of(get_path<Dictionary>(f.doc, f.trailer, {"Stream"})); },
       "corvel::cos::dictionary::Dictionary", "stream"},
      {[&] { return error_of(get_path<std::uint64_t>(f.doc, f.trailer, {"Ref"})); }, "u64",
       "indirect reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CaptureSink sink(Level::Warn);
    EXPECT_EQ(c.lookup().render(), mismatch(c.expected, c.found).render());
    EXPECT_EQ(
        sink.messages(Level::Warn),
        std::vector<std::string>{std::string("expected ") + c.expected + ", found " + c.found});
  }
}

// Conversion to unsigned drops the fraction and clamps to the range: 3.9 gives 3, -2 gives 0, and
// 1e10 gives 4294967295 as u32 but stays exact as u64. NaN becomes 0.
TEST(GetPath, NumbersSaturate) {
  Document doc = Document::new_document(1, 7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    std::uint32_t u32;
    std::uint64_t u64;
  };
  for (const Case& c : {Case{1e10, 4294967295u, 10000000000u}, Case{-2, 0, 0}, Case{3.9, 3, 3},
                        Case{1e20, 4294967295u, std::numeric_limits<std::uint64_t>::max()},
                        Case{nan, 0, 0}, Case{4294967296.0, 4294967295u, 4294967296u}}) {
    SCOPED_TRACE(c.in);
    const Dictionary d = dict({{"N", Object::number(c.in)}});
    EXPECT_EQ(*get_path<std::uint32_t>(doc, d, {"N"}), c.u32);
    EXPECT_EQ(*get_path<std::uint64_t>(doc, d, {"N"}), c.u64);
    // Sharing the u64 column means Usize is expected to be 64 bits wide.
    EXPECT_EQ(*get_path<Usize>(doc, d, {"N"}), c.u64);
  }
}

TEST(GetPath, StreamsAndText) {
  Fixture f;
  EXPECT_EQ(*get_path<double>(f.doc, f.trailer, {"Stream", "Resources", "Font"}), 8);
  // The start may itself be a reference; 8 0 R is resolved before /Name is looked up.
  EXPECT_EQ(*get_object_path<Text>(f.doc, Object::ref(8, 0), {"Name"}), "Cut");
  Dictionary literal = dict({{"Name", ParensString{"Cut"}}});
  EXPECT_EQ(*get_object_path<Text>(f.doc, Object(literal), {"Name"}), "Cut");
  // Text decoding replaces the invalid byte FF with U+FFFD (EF BF BD), unlike the printed form in
  // the log, which maps it to U+00FF.
  EXPECT_EQ(*get_path<Text>(f.doc, f.trailer, {"Str"}), "s\xEF\xBF\xBD");
  // No byte-order mark is honoured: FE FF are two invalid bytes.
  Dictionary bom = dict({{"T", HexString{"\xFE\xFF\x41"}}});
  EXPECT_EQ(*get_path<Text>(f.doc, bom, {"T"}), "\xEF\xBF\xBD\xEF\xBF\xBD\x41");
  // With no keys, the start value itself is converted.
  EXPECT_EQ(*get_object_path<double>(f.doc, Object::number(4), {}), 4);
}

TEST(GetPath, ReferenceCyclesEndInAnError) {
  Fixture f;
  // /Loop leads to 5 0 R, then 6 0 R, then 5 0 R again. The walk has to give up with an error,
  // since no value ever turns up.
  auto r = get_path<double>(f.doc, f.trailer, {"Loop", "A"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
}

TEST(Path, Display) {
  EXPECT_EQ(Path({}).display(), "");
  EXPECT_EQ(Path({"Resources", "ExtGState", "GS1a"}).display(), "/Resources/ExtGState/GS1a");
  // Each key byte is shown as the character with that code, so E9 becomes C3 A9.
  EXPECT_EQ(Path({"caf\xE9"}).display(), "/caf\xC3\xA9");
}

struct Options {
  bool update = false;
};

TEST(MutateEach, WritesEachReferenceAndStopsAtTheFirstError) {
  Document doc = Document::new_document(1, 7);
  const Id a = doc.add_object(Object::number(1));
  const Id b = doc.add_object(Object::number(2));
  Array array{Object(a), dict({}), Object(b)};
  int calls = 0;
  CaptureSink sink(Level::Trace);
  auto r = mutate_each(doc, array, Options{}, [&](Document&, Object& o) -> Result<void> {
    // The second call handles the direct dictionary and fails, so the third element is not reached
    // and object b keeps its 2.
    if (++calls == 2) return Error::msg("stop");
    o = Object::number(10);
    return ok();
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "stop");
  EXPECT_EQ(calls, 2);
  // There is no rollback: the edit made before the failure stays in the document.
  EXPECT_EQ(*doc.get_object(a)->as_number(), 10);
  EXPECT_EQ(*doc.get_object(b)->as_number(), 2);
  // The new value went into the referenced object; the array slot still holds the reference.
  EXPECT_EQ(array[0], Object(a));
  EXPECT_EQ(sink.messages(Level::Trace)[0], "mutating [1 0 R\n<<>>\n2 0 R]");
}

TEST(MutateEach, UpdateKeepsTheFirstChange) {
  Document doc = Document::new_document(1, 7);
  const Id a = doc.add_object(Object::number(1));
  Array array{Object(a), Object::number(5)};
  auto r = mutate_each(doc, array, Options{true}, [](Document&, Object& o) -> Result<void> {
    // Requires a number, which both elements supply. The direct 5 becomes 105, since a value held
    // in the array has no object whose earlier change could block it.
    o = Object::number(*o.as_number() + 100);
    return ok();
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*doc.get_object(a)->as_number(), 1);  // already modified by add_object
  EXPECT_EQ(*array[1].as_number(), 105);
}

// Every referenced element is written back, and writing back an unchanged
// object leaves it clean.
TEST(MutateEach, UnchangedObjectsStayClean) {
  testing::PdfBuilder b;
  b.object(1, "<< /A 1 >>");
  b.object(2, "<< /A 2 >>");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 3 >>", xref);
  // Opened from bytes because add_object would already mark the document as modified and spoil the
  // final check.
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  Array array{Object::ref(1, 0), Object::ref(2, 0)};
  auto r = mutate_each(*doc, array, Options{}, [](Document&, Object&) { return ok(); });
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(doc->is_modified());
}

}  // namespace
}  // namespace corvel::cos
