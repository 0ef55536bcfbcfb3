#include "cos/syntax/parser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cos/objects/object_numbers.h"
#include "logging/log.h"
#include "support/failing_source.h"
#include "support/parse_test_util.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::StateOver;

Object parse(std::string_view bytes) { return parse_object_from_bytes(bytes); }

std::string show(const Object& o) {
  std::string out;
  EXPECT_TRUE(o.render_append(out, 1).has_value());
  return out;
}

TEST(Parser, ObjectsAndReferences) {
  struct Case {
    std::string in;
    std::string out;  // rendered at a nested level
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"[1 0 R 2]", "[1 0 R 2]", {}},
      {"[1 2 3 R]", "[1 2 3 R]", {}},
      // A lone "R" holds its place as a string: it never joins the numbers
      // after it into a reference.
      {"[1.0 2 R]",
       "[1.0 2(R)]",
       {":8 R]: Expected 2 integers to precede R; read on with it as a string."}},
      {"[5 R 6 R]",
       "[5(R)6(R)]",
       {":4 R : Expected 2 integers to precede R; read on with it as a string.",
        ":8 R]: Expected 2 integers to precede R; read on with it as a string."}},
      {"<< /A R /B 1 >>",
       "<</A(R)/B 1>>",
       {":7 R : Expected 2 integers to precede R; read on with it as a string."}},
      // A number beyond 32 bits names no object, never the largest or its
      // low bits; a generation beyond 16 bits reads as the largest, as the
      // object's own "N G obj" does.
      {"4294967295 70000 R", "4294967295 65535 R", {}},
      {"99999999999 70000 R",
       "null",
       {":18 R: the reference 99999999999 70000 R names an object beyond 4294967295, the "
        "highest number this program reads; it reads as null"}},
      {"[4294967296 0 R 4294967303 0 R 7 0 R]",
       "[null null 7 0 R]",
       {":15 R : the reference 4294967296 0 R names an object beyond 4294967295, the highest "
        "number this program reads; it reads as null",
        ":30 R : the reference 4294967303 0 R names an object beyond 4294967295, the highest "
        "number this program reads; it reads as null"}},
      {"<< /A /B /C >>", "<</A/B>>", {"Dictionary key has no value: /C"}},
      {"<< 1 /A 2 >>", "<</A 2>>", {"Dictionary key is not a name: 1"}},
      {"<< /A 1 /A 2 >>", "<</A 2>>", {}},
      {"<< /A null >>", "<</A null>>", {}},
      {"<< /A 1", "<</A 1>>", {":6 1: Dictionary unexpectedly ended."}},
      // Entries are paired (and warned about) before the end is judged.
      {"<< /A /B /C",
       "<</A/B>>",
       {"Dictionary key has no value: /C", ":10 /C: Dictionary unexpectedly ended."}},
      // A lone ">" closes nothing: it holds its place as null.
      {"<< /A 1 >",
       "<</A 1>>",
       {":8 >: Unknown token at offset 8 in a dictionary; read on with it as null.",
        "Dictionary key is not a name: null", ":8 >: Dictionary unexpectedly ended."}},
      {"<< /A 1 > /B 2 >>",
       "<</A 1/B 2>>",
       {":9 > : Unknown token at offset 8 in a dictionary; read on with it as null.",
        "Dictionary key is not a name: null"}},
      {"[1 2", "[1 2]", {":3 2: Array unexpectedly ended."}},
      {"[1 > 2]",
       "[1 null 2]",
       {":4 > : Unknown token at offset 3 in an array; read on with it as null."}},
      // Only "]" closes an array: a ">>" in it is a stray token.
      {"<< /K [1 >> 5",
       "<</K[1 null 5]>>",
       {":11 >> : Unknown token at offset 9 in an array; read on with it as null.",
        ":12 5: Array unexpectedly ended.", ":12 5: Dictionary unexpectedly ended."}},
      {"nul", "null", {":2 nul: Expected null."}},
      {"nonsense", "null", {":7 nonsense: Expected null."}},
      {"true false", "true", {}},
      {"<41 42>", "<4142>", {}},
      {"(a\\)b)", "(a\\)b)", {}},
      {"/Type", "/Type", {}},
      {"[/A(x)<01>[]<<>>true 1.5 -3]", "[/A(x)<01>[]<<>>true 1.5 -3]", {}},
      {"1 0 R 5", "1 0 R", {}},
      {"", "null", {}},
      {"]", "null", {}},
      {"% only a comment\n", "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    EXPECT_EQ(show(parse(c.in)), c.out);
    EXPECT_EQ(capture.messages(Level::Warn), c.warnings);
  }
}

TEST(Parser, LogTargets) {
  CaptureSink capture(Level::Warn);
  parse("[1 R << 1 /A 2 >> ");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].target, "corvel::cos::array");
  EXPECT_EQ(records[1].target, "corvel::cos::dictionary");
  EXPECT_EQ(records[2].target, "corvel::cos::array");
}

TEST(Parser, DirectObjectIntegerFlag) {
  StateOver s("12 [1] 1.5");
  auto a = parse_direct_object(*s);
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->integer);
  s->skip_whitespace();
  auto b = parse_direct_object(*s);
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(b->integer);
  EXPECT_EQ(show(b->object), "[1]");
  StateOver r("R");
  EXPECT_FALSE(parse_direct_object(*r).has_value());
  EXPECT_EQ(r->peek(), 'R');
}

// A depth bound protects the stack; what follows it still parses.
TEST(Parser, HostileNesting) {
  for (const std::string open : {"[", "<<"}) {
    SCOPED_TRACE(open);
    std::string in;
    for (int i = 0; i < 200000; ++i) in += open;
    CaptureSink capture(Level::Warn);
    const Object o = parse(in);
    const Object copy = o;
    EXPECT_EQ(copy, o);
    std::string out;
    EXPECT_TRUE(o.render_append(out).has_value());
    const auto warnings = capture.messages(Level::Warn);
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings[0].ends_with(
        ": Nesting deeper than 500 levels; reading on as if the container ended."))
        << warnings[0];
  }
  // One level under the bound is read as it stands.
  std::string ok(kMaxNesting, '[');
  ok += std::string(kMaxNesting, ']');
  CaptureSink capture(Level::Warn);
  EXPECT_EQ(show(parse(ok)), ok);
  EXPECT_TRUE(capture.messages(Level::Warn).empty());
}

TEST(Parser, IndirectObjects) {
  struct Case {
    std::string in;
    Id id;
    std::string object;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"12 0 obj << /A 1 >> endobj", {12, 0}, "<</A 1>>", {}},
      {"12 0 obj 1 2 endobj", {12, 0}, "2", {"t:13 2 : Expected one object, found 2"}},
      // No endobj: the next object's header ends the object.
      {"2 0 obj << /A 1 >>\n\n3 0 obj << /B 2 >> endobj",
       {2, 0},
       "<</A 1>>",
       {"t:24 0 : expected endobj; the object ends where the next object's header begins"}},
      {"2 0 obj [1] 7 3 0 obj",
       {2, 0},
       "7",
       {"t:18 0 : expected endobj; the object ends where the next object's header begins",
        "t:18 0 : Expected one object, found 2"}},
      {"1.5 0 obj true endobj", {0, 0}, "true", {"t:3 1.5 : Expected an object number"}},
      {"7 x obj true endobj",
       {7, 0},
       "true",
       {"t:3 x : Failed to parse number. invalid float literal",
        "t:3 x : Expected a generation number"}},
      {"7 0 objx true endobj", {7, 0}, "true", {"t:8 objx : Expected obj."}},
      {"4294967295 4294967296 obj true endobj", {4294967295u, 65535}, "true", {}},
      {"3 0 obj 5 stream\nxx endobj",
       {3, 0},
       "5",
       {"t:17 stream\\nx: stream keyword followed object that wasn't a dictionary",
        "t:19 xx : Expected endobj."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s(c.in);
    auto r = parse_indirect_object(*s);
    ASSERT_TRUE(r.has_value()) << r.error().render();
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(show(r->object), c.object);
    EXPECT_EQ(capture.messages(Level::Warn), c.warnings);
  }
  CaptureSink capture(Level::Warn);
  StateOver s("12 0 obj endobj");
  auto r = parse_indirect_object(*s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{"t:9 obj : Expected an object"}));
  EXPECT_EQ(r.error().render(), "t:9 obj : Expected an object");
}

// An object numbered beyond 32 bits cannot be kept under its own number,
// and under no other: it is refused with the number as written.
TEST(Parser, IndirectObjectNumberedBeyond32BitsIsRefused) {
  for (const std::string number : {"4294967296", "4294967303", "99999999999999999999"}) {
    SCOPED_TRACE(number);
    StateOver s(number + " 0 obj true endobj");
    auto r = parse_indirect_object(*s);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(is_object_number_beyond(r.error()));
    EXPECT_EQ(r.error().render(),
              "object number " + number + " is beyond 4294967295, the highest this program reads");
  }
}

TEST(Parser, StreamDataOffset) {
  struct Case {
    std::string eol;
    std::uint64_t extra;  // data offset after the end of "stream"
  };
  // A lone CR keeps the first data byte, as other readers do.
  // Blanks before the end of line are skipped; anything else is data.
  const Case cases[] = {{"\r\n", 2}, {"\n", 1}, {"\r", 1}, {" ", 1}, {" \r\n", 3}};
  for (const Case& c : cases) {
    const std::string head = "12 0 obj << /Length 5 >> stream";
    std::string in = head + c.eol + "hello endstream endobj";
    MemorySource source(in);
    ParseState state(source, "f", 1000);
    auto r = parse_indirect_object(state);
    ASSERT_TRUE(r.has_value());
    const Stream* stream = r->object.as_stream();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->source.is_file());
    EXPECT_EQ(stream->source.as_file()->offset, 1000 + head.size() + c.extra);
    EXPECT_EQ(show(Object(stream->dictionary)), "<</Length 5>>");
  }
}

TEST(Parser, Trailer) {
  StateOver good("  trailer\n<< /Size 3 >>");
  auto t = parse_trailer(*good);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(show(Object(*t)), "<</Size 3>>");
  const std::pair<const char*, const char*> bad_cases[] = {
      {"trailer [1]", "t:8 trailer : Expected trailer dictionary"},
      {"trailer <41>", "t:9 trailer 4: Expected trailer dictionary"},
      {"trailer", "t:6 trailer: Expected trailer dictionary"},
  };
  for (const auto& [bad, text] : bad_cases) {
    SCOPED_TRACE(bad);
    CaptureSink capture(Level::Warn);
    StateOver s(bad);
    auto r = parse_trailer(*s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(capture.messages(Level::Warn), std::vector<std::string>{text});
    EXPECT_EQ(capture.records()[0].target, "corvel::cos");
    EXPECT_EQ(r.error().render(), text);
  }
}

TEST(Parser, Header) {
  struct Case {
    std::string in;
    bool found;
    std::uint64_t offset;
    int major, minor;
    bool warns;
  };
  const Case cases[] = {
      {"junk%PDF-1.7\n", true, 4, 1, 7, false},
      {"%PDF-2.0", true, 0, 2, 0, false},
      {"%PDF-2.1", true, 0, 2, 1, true},
      {"%PDF-3", true, 0, 3, 0, true},
      {"%PDF-", true, 0, 1, 0, false},
      {"%PDF-17", true, 0, 17, 0, true},
      {"%PDF-0.9", true, 0, 0, 9, false},
      {"%PDF-1.99999", true, 0, 1, 255, false},
      {std::string(4096, ' ') + "%PDF-1.4", false, 0, 0, 0, false},
      {"nothing", false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    CaptureSink capture(Level::Warn);
    MemorySource source(c.in);
    auto h = parse_header(source);
    ASSERT_EQ(h.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(h->offset, c.offset);
      EXPECT_EQ(h->major, c.major);
      EXPECT_EQ(h->minor, c.minor);
    }
    EXPECT_EQ(capture.messages(Level::Warn).size(), c.warns ? 1u : 0u);
  }
  CaptureSink capture(Level::Warn);
  MemorySource source("%PDF-2.1");
  (void)parse_header(source);
  EXPECT_EQ(
      capture.messages(Level::Warn),
      (std::vector<std::string>{"This software was not designed to work with PDF version 2.1."}));
}

// Answers 3 0 R with a number and 4 0 R with another reference.
class FakeResolver final : public Resolver {
 public:
  Result<Object> get_object(Id id) const override {
    ++fetches;
    if (id.index == 3) return Object::number(42);
    if (id.index == 4) return Object(Id{3, 0});
    return Error::io(ErrorKind::NotFound, "no such object");
  }
  mutable int fetches = 0;
};

TEST(Resolver, OneLevelDeep) {
  FakeResolver r;
  const Object n = Object::number(1);
  auto b = r.resolve_ref(n);
  ASSERT_TRUE(b.has_value());
  EXPECT_TRUE(b->is_borrowed());
  EXPECT_EQ(&b->get(), &n);
  EXPECT_EQ(r.fetches, 0);
  auto o = r.resolve_ref(Object(Id{3, 0}));
  ASSERT_TRUE(o.has_value());
  EXPECT_FALSE(o->is_borrowed());
  EXPECT_EQ(o->get(), Object::number(42));
  EXPECT_EQ(*r.resolve(Object(Id{4, 0})), Object(Id{3, 0}));
  EXPECT_EQ(r.resolve(Object(Id{9, 0})).error().render(), "no such object");

  NullResolver null;
  EXPECT_TRUE(null.get_object({1, 0})->is_null());
  EXPECT_TRUE(null.resolve(Object(Id{1, 0}))->is_null());
  EXPECT_TRUE(null.resolve_ref(Object(Id{1, 0}))->get().is_null());
  const Object d = Dictionary();
  EXPECT_TRUE(null.resolve_ref(d)->is_borrowed());
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// What the writer writes, the parser reads back as the same object.
TEST(RoundTrip, WriterThenParser) {
  Dictionary nested;
  nested.set("Type", Name("Page"));
  nested.set("Kids", Array{Id{3, 0}, Id{4294967295u, 65535}});
  nested.set("Deep", Array{Array{Array{Dictionary{}}}, Dictionary{{Name("K"), Array{}}}});
  Dictionary inner;
  inner.set("A", Object::number(1));
  nested.set("Inner", std::move(inner));
  const Object cases[] = {
      Object::number(0.1),
      Object::number(123456789012345678901234567890.0),
      Object::number(1e-300),
      Object::number(5e-324),
      Object::number(1.7976931348623157e308),
      Object::number(-2.5),
      Object::number(9007199254740993.0),
      Object::number(1e23),
      ParensString{std::string("a(b)c\\ \n\r\t\b\f\0\xFF)", 15)},
      ParensString{""},
      HexString{std::string("\x00\xAB\xFF", 3)},
      Name::from_bytes(std::string("A B#/()<>[]{}%\x00\x7F\xE9", 16)),
      Name::from_bytes(std::string(40, 'n')),
      Name(),
      Object::boolean(true),
      Object(),
      Id{12, 3},
      nested,
      Array{Name("A"), Object::number(1), ParensString{"x"}, Object::number(2), Id{1, 0},
            HexString{"h"}, Name("B"), Object::boolean(false), Object()},
  };
  for (const Object& o : cases) {
    for (std::uint32_t level : {0u, 1u}) {
      std::string bytes;
      ASSERT_TRUE(o.render_append(bytes, level).has_value());
      SCOPED_TRACE(bytes);
      logging::CaptureSink capture(logging::Level::Warn);
      EXPECT_EQ(parse_object_from_bytes(bytes), o);
      EXPECT_TRUE(capture.records().empty());
    }
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Input cut off in the middle of a token gives the object read so far.
TEST(Parser, TruncatedInput) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<< /Type /Pa", "<</Type/Pa>>"}, {"[1 2.", "[1 2.0]"}, {"[(abc", "[(abc)]"},
      {"<</A <4142", "<</A<4142>>>"},   {"<</A#4", "<<>>"}, {"[tr", "[(tr)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(show(parse(c.in)), c.out);
  }
  StateOver s("12 0 obj << /Length 5 >> stre");
  auto r = parse_indirect_object(*s);
  ASSERT_TRUE(r.has_value());
  ASSERT_NE(r->object.as_stream(), nullptr);
}

TEST(Parser, ReadFailureEndsTheDictionary) {
  CaptureSink capture(Level::Warn);
  corvel::testing::FailingSource source("<< /A 1 /B [2", "cable cut");
  EXPECT_EQ(show(parse_object_from_bytes(source)), "<</A 1/B[2]>>");
  EXPECT_EQ(capture.messages(Level::Error),
            (std::vector<std::string>{":12 2: Read failed. cable cut"}));
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{":12 2: Array unexpectedly ended.",
                                      ":12 2: Dictionary unexpectedly ended."}));
}

// A reader that claims more bytes than it was asked for is not believed.
class OverclaimingSource final : public ByteSource {
 public:
  Result<std::size_t> read(std::span<char> buf) override {
    if (done_) return std::size_t{0};
    done_ = true;
    std::fill(buf.begin(), buf.end(), '7');
    return buf.size() + 10;
  }

 private:
  bool done_ = false;
};

TEST(ParseState, OverclaimingReader) {
  CaptureSink capture(Level::Error);
  OverclaimingSource source;
  ParseState state(source, "o");
  EXPECT_EQ(state.peek(), '7');
  ASSERT_EQ(capture.messages(Level::Error).size(), 1u);
  // The state reads in chunks, so the message names the size it asked for.
  EXPECT_EQ(capture.messages(Level::Error)[0],
            "read returned 522 bytes when I asked for 512 bytes");
  EXPECT_EQ(capture.records()[0].target, "corvel::parsestate");
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Each object of a list parses again, alone, from the bytes of its span.
TEST(Parser, ObjectListSpans) {
  struct Case {
    std::string in;
    std::vector<std::string> spanned;
  };
  const Case cases[] = {
      {"11 0 12 9 <</A 1>> [1 2]", {"11", "0", "12", "9", "<</A 1>>", "[1 2]"}},
      {" 3 0 R 4 (x)\n<</K [5 0 R]>>", {"3 0 R", "4", "(x)", "<</K [5 0 R]>>"}},
      {"1 2 R /N true 7 8", {"1 2 R", "/N", "true", "7", "8"}},
      {"[1 [2 <</X (y)>>]] null", {"[1 [2 <</X (y)>>]]", "null"}},
      {"<</Open [1 2", {"<</Open [1 2"}},
      {"5 R 6", {"5", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink quiet;
    ParseState state(std::string_view(c.in), "spans");
    std::vector<ByteSpan> spans;
    const std::vector<Object> objects = parse_object_list(state, &spans);
    ASSERT_EQ(spans.size(), objects.size());
    ASSERT_EQ(objects.size(), c.spanned.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::string bytes = c.in.substr(spans[i].begin, spans[i].end - spans[i].begin);
      EXPECT_EQ(bytes, c.spanned[i]);
      ParseState alone(std::string_view(bytes), "alone");
      const std::vector<Object> again = parse_object_list(alone);
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0], objects[i]);
    }
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// A token that starts no object inside a container holds its place, so the
// entries after it survive: where a key is due it is dropped, elsewhere it is
// kept as a string (a word) or null (a stray delimiter). "endobj" and
// "stream" still end the container where nothing shows that it goes on.
TEST(Parser, UnknownTokensInContainers) {
  struct Case {
    std::string in;
    std::string out;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      // A name that holds a blank.
      {"<< /Type /Font /BaseFont /Foo,Bar MS /Subtype /Type0 /Encoding /Identity-H >>",
       "<</Type/Font/Subtype/Type0/BaseFont/Foo,Bar/Encoding/Identity-H>>",
       {":36 MS : Unknown token at offset 34 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (MS)"}},
      {"<</A MS /B 3>>",
       "<</A(MS)/B 3>>",
       {":7 MS : Unknown token at offset 5 in a dictionary; read on with it as a string."}},
      {"<</A 1 ) /B 3>>",
       "<</A 1/B 3>>",
       {":8 ) : Unknown token at offset 7 in a dictionary; read on with it as null.",
        "Dictionary key is not a name: null"}},
      {"<</A}/B{/C 3>>",
       "<</A null/B null/C 3>>",
       {":5 }/: Unknown token at offset 4 in a dictionary; read on with it as null.",
        ":8 {/: Unknown token at offset 7 in a dictionary; read on with it as null."}},
      // Bytes above 0x7F and control bytes are regular characters too.
      {"<</A 1 x\xE9\x01 /B 3>>",
       "<</A 1/B 3>>",
       {":10 x\xC3\xA9\x01 : Unknown token at offset 7 in a dictionary; read on with it as a "
        "string.",
        "Dictionary key is not a name: (x\xC3\xA9\x01)"}},
      {"<</A [1 MS 2] /B 3>>",
       "<</A[1(MS)2]/B 3>>",
       {":10 MS : Unknown token at offset 8 in an array; read on with it as a string."}},
      {"[1 MS 2]",
       "[1(MS)2]",
       {":5 MS : Unknown token at offset 3 in an array; read on with it as a string."}},
      // A container cut short by the end of its object.
      {"<</A 1 endobj", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"<</A 1 stream\r\n", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"[1 2 endobj", "[1 2]", {":5 2 : Array unexpectedly ended."}},
      // A keyword cut short is a word like any other.
      {"<</A 1 endob",
       "<</A 1>>",
       {":11 endob: Unknown token at offset 7 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (endob)", ":11 endob: Dictionary unexpectedly ended."}},
      // A dictionary that lost its ">>" and "endobj" before the table reads
      // the table's words on past, up to the end.
      {"<</A 1\nxref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 1>>\nstartxref\n9\n%%EOF",
       "<</A 1>>",
       {":11 xref\\n: Unknown token at offset 7 in a dictionary; read on with it as a string.",
        ":34 f : Unknown token at offset 33 in a dictionary; read on with it as a string.",
        ":43 trailer\\n: Unknown token at offset 36 in a dictionary; read on with it as a string.",
        ":65 startxref\\n: Unknown token at offset 56 in a dictionary; read on with it as a "
        "string.",
        "Dictionary key is not a name: (xref)", "Dictionary key is not a name: 0",
        "Dictionary key is not a name: 1", "Dictionary key is not a name: 0",
        "Dictionary key is not a name: 65535", "Dictionary key is not a name: (f)",
        "Dictionary key is not a name: (trailer)", "Dictionary key is not a name: <</Size 1>>",
        "Dictionary key is not a name: (startxref)", "Dictionary key is not a name: 9",
        ":72 9\\n: Dictionary unexpectedly ended."}},
      // ... and before the next object, up to its "endobj".
      {"<</A 1\n2 0 obj <</B 2>> endobj",
       "<</A 1>>",
       {":14 obj : Unknown token at offset 11 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: 2", "Dictionary key is not a name: 0",
        "Dictionary key is not a name: (obj)", "Dictionary key is not a name: <</B 2>>",
        ":24 2>> : Dictionary unexpectedly ended."}},
      // Words that merely start like those keywords are read on past.
      {"<</A 1 objet xrefs /B 2>>",
       "<</A 1/B 2>>",
       {":12 objet : Unknown token at offset 7 in a dictionary; read on with it as a string.",
        ":18 xrefs : Unknown token at offset 13 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (objet)", "Dictionary key is not a name: (xrefs)"}},
      {"<</A 1 streams /B 2>>",
       "<</A 1/B 2>>",
       {":14 streams : Unknown token at offset 7 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (streams)"}},
      // Outside a container nothing changes: the list ends.
      {"MS", "null", {}},
      // "]", "endobj" and "stream" inside a dictionary are read on past when
      // the dictionary goes on after them.
      {"<</A 1 ] /B 2>>",
       "<</A 1/B 2>>",
       {":8 ] : Unknown token at offset 7 in a dictionary; read on with it as null.",
        "Dictionary key is not a name: null"}},
      {"<< ] /Font <</F1 3 0 R>> >>",
       "<</Font<</F1 3 0 R>>>>",
       {":4 ] : Unknown token at offset 3 in a dictionary; read on with it as null.",
        "Dictionary key is not a name: null"}},
      {"<</F1 3 0 R endobj\n/F2 4 0 R>>",
       "<</F1 3 0 R/F2 4 0 R>>",
       {":18 endobj\\n: Unknown token at offset 12 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (endobj)"}},
      {"<</Filter /FlateDecode stream  /Length 60>>",
       "<</Filter/FlateDecode/Length 60>>",
       {":29 stream : Unknown token at offset 23 in a dictionary; read on with it as a string.",
        "Dictionary key is not a name: (stream)"}},
      // Where a value is due, the word is the value.
      {"<</A stream >>",
       "<</A(stream)>>",
       {":11 stream : Unknown token at offset 5 in a dictionary; read on with it as a string."}},
      // Inside an array too; "]" after them shows the array goes on.
      {"[1 endobj /B 2]",
       "[1(endobj)/B 2]",
       {":9 endobj : Unknown token at offset 3 in an array; read on with it as a string."}},
      {"[1 stream]",
       "[1(stream)]",
       {":9 stream]: Unknown token at offset 3 in an array; read on with it as a string."}},
      // Where the object really ends (the dictionary lost its ">>"), they
      // still end it there.
      {"<</A 1 endobj\n2 0 obj", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"<</A 1 endobj %%EOF", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"<</A 1 stream  \r\n/GS0 gs", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"<</A 1 stream\n<</B 2>>", "<</A 1>>", {":7 1 : Dictionary unexpectedly ended."}},
      {"<</A 1 endobj " + std::string(70, ' ') + "/B 2>>",
       "<</A 1>>",
       {":7 1 : Dictionary unexpectedly ended."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    EXPECT_EQ(show(parse(c.in)), c.out);
    EXPECT_EQ(capture.messages(Level::Warn), c.warnings);
  }
}

// Any keyword or stray token in any kind of dictionary (at "@") is read on
// past and the keys after it are kept: the same keys qpdf keeps from the same
// bytes. Each skip is a warning that names the object and the offset.
TEST(Parser, StrayTokensInEveryKindOfDictionary) {
  struct Place {
    std::string_view name;
    std::string body;
    std::string kept;
  };
  const Place places[] = {
      {"page",
       "<< /Type /Page @ /Parent 2 0 R /MediaBox [0 0 300 500] /Contents 4 0 R /Resources 6 0 R "
       ">>",
       "<</Type/Page/Contents 4 0 R/MediaBox[0 0 300 500]/Parent 2 0 R/Resources 6 0 R>>"},
      {"resources, and the font dictionary in it",
       "<< @ /Font << /F1 7 0 R @ /F2 8 0 R >> /ProcSet [/PDF /Text] >>",
       "<</Font<</F1 7 0 R/F2 8 0 R>>/ProcSet[/PDF/Text]>>"},
      {"font", "<< /Type /Font @ /Subtype /Type1 /BaseFont /Courier >>",
       "<</Type/Font/Subtype/Type1/BaseFont/Courier>>"},
      {"annotation", "<< /Type /Annot /Subtype /Text @ /Rect [10 10 50 50] /Contents (Note) >>",
       "<</Type/Annot/Subtype/Text/Contents(Note)/Rect[10 10 50 50]>>"},
      {"stream", "<< @ /Filter /ASCIIHexDecode /Length 7 >>\nstream\r\n414243>\nendstream",
       "<</Filter/ASCIIHexDecode/Length 7>>"},
      {"just before the close", "<< /Type /Font /BaseFont /Courier @ >>",
       "<</Type/Font/BaseFont/Courier>>"},
  };
  const std::string_view tokens[] = {"xref", "endstream", "trailer", "startxref", "obj", "]",
                                     ")",    "R",         "endobj",  "stream",    "foo", "}",
                                     "{",    ">",         "nul",     "Rx"};
  constexpr std::string_view kHeader = "5 0 obj\n";
  for (const std::string_view token : tokens) {
    for (const Place& place : places) {
      std::string body = place.body;
      std::vector<std::size_t> at;
      for (std::size_t i = body.find('@'); i != std::string::npos; i = body.find('@', i)) {
        at.push_back(kHeader.size() + i);
        body.replace(i, 1, token);
        i += token.size();
      }
      SCOPED_TRACE(body);
      CaptureSink capture(Level::Warn);
      StateOver s(std::string(kHeader) + body + "\nendobj\n");
      auto r = parse_indirect_object(*s);
      ASSERT_TRUE(r.has_value());
      const Stream* stream = r->object.as_stream();
      ASSERT_EQ(stream != nullptr, place.name == "stream");
      EXPECT_EQ(show(stream != nullptr ? Object(stream->dictionary) : r->object), place.kept);
      std::string warnings;
      for (const std::string& w : capture.messages(Level::Warn)) warnings += w + "\n";
      if (token == "R") {
        // A lone "R" holds its place as a string, dropped where a key is due.
        EXPECT_NE(warnings.find("Expected 2 integers to precede R"), std::string::npos);
        continue;
      }
      const bool delimiter = !is_regular(static_cast<unsigned char>(token[0]));
      for (const std::size_t offset : at) {
        EXPECT_NE(warnings.find("Unknown token at offset " + std::to_string(offset) +
                                " in a dictionary of object 5 0 R; read on with it as " +
                                (delimiter ? "null." : "a string.")),
                  std::string::npos)
            << warnings;
      }
    }
  }
}

// In an array inside a dictionary the same tokens hold their place, as strings
// or null, as qpdf reads them (">>" and a lone "R" too), and "]"
// closes the array early, so that the rest of it pairs up in the dictionary.
TEST(Parser, StrayTokensInAnArrayInADictionary) {
  struct Case {
    std::string_view token;
    std::string kept;
  };
  const Case cases[] = {
      {"xref", "<</Font 7 0 R/ProcSet[/PDF(xref)/Text]>>"},
      {"endobj", "<</Font 7 0 R/ProcSet[/PDF(endobj)/Text]>>"},
      {"stream", "<</Font 7 0 R/ProcSet[/PDF(stream)/Text]>>"},
      {"trailer", "<</Font 7 0 R/ProcSet[/PDF(trailer)/Text]>>"},
      {"nul", "<</Font 7 0 R/ProcSet[/PDF(nul)/Text]>>"},
      {")", "<</Font 7 0 R/ProcSet[/PDF null/Text]>>"},
      {">", "<</Font 7 0 R/ProcSet[/PDF null/Text]>>"},
      {">>", "<</Font 7 0 R/ProcSet[/PDF null/Text]>>"},
      {"R", "<</Font 7 0 R/ProcSet[/PDF(R)/Text]>>"},
      {"]", "<</Font 7 0 R/ProcSet[/PDF]/Text null>>"},
  };
  for (const Case& c : cases) {
    const std::string in =
        "5 0 obj\n<< /ProcSet [/PDF " + std::string(c.token) + " /Text] /Font 7 0 R >>\nendobj\n";
    SCOPED_TRACE(in);
    CaptureSink capture(Level::Warn);
    StateOver s(in);
    auto r = parse_indirect_object(*s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(show(r->object), c.kept);
  }
}

// The smallest cases of a stray keyword in an array, and of a reference
// whose numbers are not what PDF allows, in an object followed by the next
// one: the value kept (as qpdf keeps it: a keyword as a string, ">>" as
// null, the array and its dictionary going on) and the repairs counted.
// "endobj" ends the object only before what follows an object, "stream"
// only at the end of its line. A reference whose generation is below 0 or
// not an integer names no object, as in every reader: it reads as null,
// never as its two numbers.
TEST(Parser, StrayKeywordsInArraysAndReferenceNumbers) {
  struct Case {
    std::string in;  // after "5 0 obj\n"
    std::string value;
    std::size_t repairs;
    bool whole = false;  // `in` holds the end of the object; else "endobj" and the next follow
  };
  const Case cases[] = {
      {"[1 endobj 2]", "[1(endobj)2]", 1},
      {"[1 stream 2]", "[1(stream)2]", 1},
      {"[1 obj 2]", "[1(obj)2]", 1},
      {"[1 endstream xref 2]", "[1(endstream)(xref)2]", 2},
      {"[1 >> 2]", "[1 null 2]", 1},
      {"[1 > 2]", "[1 null 2]", 1},
      {"[foo truex nul]", "[(foo)(truex)(nul)]", 3},
      {"[true false null]", "[true false null]", 0},
      // A lone "R" holds its place as a string; numbers without one stay
      // numbers.
      {"[1 R 2]", "[1(R)2]", 1},
      {"[8 0 endobj 9 0 R]", "[8 0(endobj)9 0 R]", 1},
      // At any depth, and in a dictionary's value.
      {"[[1 endobj [2 >> 3]] 4]", "[[1(endobj)[2 null 3]]4]", 2},
      {"<</Annots [8 0 R endobj 9 0 R] /Rotate 90>>", "<</Annots[8 0 R(endobj)9 0 R]/Rotate 90>>",
       1},
      {"<</Annots [8 0 R stream 9 0 R] /Rotate 90>>", "<</Annots[8 0 R(stream)9 0 R]/Rotate 90>>",
       1},
      {"<</Annots [8 0 R >> 9 0 R] /Rotate 90>>", "<</Annots[8 0 R null 9 0 R]/Rotate 90>>", 1},
      {"<</Matrix [1 0 0 1 0 0 endobj 7] /BBox [0 0 9 9]>>",
       "<</BBox[0 0 9 9]/Matrix[1 0 0 1 0 0(endobj)7]>>", 1},
      {"<</A [1 endobj\n2] /B 2>>", "<</A[1(endobj)2]/B 2>>", 1},
      {"<</A [1 stream /B 2] /C 3>>", "<</A[1(stream)/B 2]/C 3>>", 1},
      // Where the object really ends, the containers that lost their close
      // end there: before the next object (whatever its generation says),
      // the table, a comment or the end; "stream" at the end of its line.
      {"<</A [1 2 endobj\n6 0 obj\ntrue\nendobj", "<</A[1 2]>>", 2, true},
      {"<</A [1 2 endobj\n6 -1 obj\ntrue\nendobj", "<</A[1 2]>>", 2, true},
      {"<</A [1 2 endobj\nxref\n0 1", "<</A[1 2]>>", 2, true},
      {"<</A [1 2 endobj\ntrailer", "<</A[1 2]>>", 2, true},
      {"<</A [1 2 endobj %%EOF", "<</A[1 2]>>", 2, true},
      {"<</A [1 2 endobj", "<</A[1 2]>>", 2, true},
      {"<</A [1 >> endobj\n6 0 obj", "<</A[1 null]>>", 3, true},
      {"<</Length 3 /A [1 stream\r\nabc\nendstream\nendobj", "stream <</A[1]/Length 3>>", 2, true},
      // A missing "endobj" before a header with a negative generation.
      {"<</A 1>>\n6 -1 obj\ntrue\nendobj", "<</A 1>>", 1, true},
      // References.
      {"[8 0 R 8 +1 R 8 -0 R 8 00 R]", "[8 0 R 8 1 R 8 0 R 8 0 R]", 0},
      {"[8 70000 R]", "[8 65535 R]", 0},
      {"<</Contents 8 -1 R /Type /Page>>", "<</Type/Page/Contents null>>", 1},
      {"[8 -1 R 8 1.5 R 8 2.0 R 8 1e1 R 8 -70000 R 9]", "[null null null null null 9]", 5},
      {"[-8 0 R +8 0 R]", "[null 8 0 R]", 1},
      // A signed number too large to read reads as 0 but is no integer: it
      // never makes "8 0 R" nor "0 0 R".
      {"[8 -" + std::string(400, '9') + " R]", "[null]", 2},
      {"[+" + std::string(400, '9') + " 0 R]", "[0 0(R)]", 2},
      {"[1.0 2 R]", "[1.0 2(R)]", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s("5 0 obj\n" + c.in + (c.whole ? "" : "\nendobj\n6 0 obj\ntrue\nendobj\n"));
    auto r = parse_indirect_object(*s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, (Id{5, 0}));
    const Stream* stream = r->object.as_stream();
    EXPECT_EQ(stream != nullptr ? "stream " + show(Object(stream->dictionary)) : show(r->object),
              c.value);
    EXPECT_EQ(capture.messages(Level::Warn).size(), c.repairs)
        << ::testing::PrintToString(capture.messages(Level::Warn));
  }
}

// A real "stream" keyword and a real "endobj" after the object read as they
// always did, next to a stray one inside the dictionary.
TEST(Parser, StrayStreamKeywordKeepsTheStream) {
  CaptureSink capture(Level::Warn);
  const std::string in =
      "7 0 obj\n<</Type /Font stream /Subtype /Type1>>\nendobj\n"
      "8 0 obj\n<</Filter /FlateDecode stream /Length 5>>\nstream\r\nhello\nendstream\nendobj";
  MemorySource source(in);
  ParseState state(source, "in.pdf");
  auto font = parse_indirect_object(state);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(show(font->object), "<</Type/Font/Subtype/Type1>>");
  state.skip_whitespace();
  EXPECT_TRUE(state.lookahead_is('8'));
  auto stream = parse_indirect_object(state);
  ASSERT_TRUE(stream.has_value());
  ASSERT_NE(stream->object.as_stream(), nullptr);
  EXPECT_EQ(show(Object(stream->object.as_stream()->dictionary)),
            "<</Filter/FlateDecode/Length 5>>");
  ASSERT_NE(stream->object.as_stream()->source.as_file(), nullptr);
  EXPECT_EQ(stream->object.as_stream()->source.as_file()->offset, in.find("hello"));
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{
                "in.pdf:28 stream : Unknown token at offset 22 in a dictionary of object 7 0 R; "
                "read on with it as a string.",
                "Dictionary key is not a name: (stream)",
                "in.pdf:91 stream : Unknown token at offset 85 in a dictionary of object 8 0 R; "
                "read on with it as a string.",
                "Dictionary key is not a name: (stream)"}));
}

// Past 16 unknown tokens in one object the containers end where they stand,
// as they did before any was read on past, with one warning; the next object
// has a budget of its own.
TEST(Parser, UnknownTokensHaveABudget) {
  std::string words;
  for (int i = 0; i < 16; ++i) words += " w";
  CaptureSink capture(Level::Warn);
  const std::string two = "<</A 1" + words + " /B 2>> <</C 3" + words + " /D 4>>";
  ParseState state(std::string_view(two), "L");
  EXPECT_EQ(show(Object(Array(parse_object_list(state)))), "[<</A 1/B 2>><</C 3/D 4>>]");
  EXPECT_EQ(capture.messages(Level::Warn).size(), 64u);
  capture.clear();
  const std::string past = "<</A 1 [" + words + " x y] /B 2>>";
  ParseState over(std::string_view(past), "L");
  EXPECT_EQ(show(Object(Array(parse_object_list(over)))), "[<</A 1>>]");
  std::vector<std::string> warnings = capture.messages(Level::Warn);
  ASSERT_EQ(warnings.size(), 20u);
  EXPECT_EQ(warnings[16], "L:41 w : More than 16 unknown tokens; the array ends here.");
  EXPECT_EQ(warnings[17], "L:41 w : Array unexpectedly ended.");
}

// Inside an indirect object the warning names the object; positions are
// file offsets.
TEST(Parser, UnknownTokenWarningNamesTheObject) {
  CaptureSink capture(Level::Warn);
  MemorySource source(std::string_view("5 0 obj\n<</BaseFont /Foo,Bar MS /Type /Font>>\nendobj"));
  ParseState state(source, "in.pdf", 1000);
  auto r = parse_indirect_object(state);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(show(r->object), "<</Type/Font/BaseFont/Foo,Bar>>");
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{"in.pdf:1031 MS : Unknown token at offset 1029 in a "
                                      "dictionary of object 5 0 R; read on with it as a string.",
                                      "Dictionary key is not a name: (MS)"}));
}

// A keyword that ends an object is told from a word across the reads that
// fill the parser's buffer.
TEST(Parser, EndOfObjectAcrossReads) {
  for (std::size_t pad = 490; pad < 530; ++pad) {
    const std::string in = "<</A (" + std::string(pad, 'x') + ") endobj";
    MemorySource source(in);
    ParseState state(source, "");
    CaptureSink capture(Level::Warn);
    auto objects = parse_object_list(state);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].as_dictionary()->size(), 1u) << pad;
    EXPECT_TRUE(state.lookahead_is('e')) << pad;
  }
}

}  // namespace
}  // namespace corvel::cos
