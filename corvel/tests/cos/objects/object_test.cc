/*
 * Exercises the object model in memory, from names and dictionaries up to nested objects, then the
 * text string encoding that into_text relies on. Names come first because their order decides how
 * a dictionary iterates, and so how it compares and renders. Later tests build on that:
 * conversions and their error texts, the partial and total orders, deep copies and very deep
 * nesting. The last tests take PDFDocEncoding and UTF-16BE both ways, then walk the whole byte
 * table. The tests share no state, so each can run alone.
 */
#include "cos/objects/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/objects/text_string.h"

namespace corvel::cos {
namespace {

// Keeps the dictionary's iteration order, so comparing the result checks order as well as content.
std::vector<std::string> keys(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.emplace_back(k.as_bytes());
  return out;
}

TEST(Name, OrderPutsTypeAndSubtypeFirst) {
  Dictionary d;
  // Inserted in exactly the reverse of the expected order, so keeping insertion order would fail.
  for (const char* k : {"AA", "A", "Subtype", "Type"}) d.insert(Name::from_bytes(k), Object());
  EXPECT_EQ(keys(d), (std::vector<std::string>{"Type", "Subtype", "A", "AA"}));
  Dictionary e;
  e.insert(Name("B"), Object());
  e.insert(Name("Subtype"), Object());
  EXPECT_EQ(keys(e), (std::vector<std::string>{"Subtype", "B"}));

  // Only the whole names Type and Subtype jump ahead. "Types" merely starts with one of them and
  // sorts by its bytes: after "A", and before "Typf" because 'e' < 'f'.
  const Name types("Types");
  EXPECT_GT(types, Name("Type"));
  EXPECT_GT(types, Name("Subtype"));
  EXPECT_GT(types, Name("A"));
  EXPECT_LT(types, Name("Typf"));
  EXPECT_LT(Name("Typ"), Name("Typf"));
}

TEST(Name, StorageForms) {
  Name n;
  // Thirty bytes are the most a name holds inline; the 31st moves it to VecBytes with its content
  // intact.
  for (int i = 0; i < 30; ++i) n.push('a');
  EXPECT_EQ(n.form(), "InlineBytes");
  n.push('b');
  EXPECT_EQ(n.form(), "VecBytes");
  EXPECT_EQ(n.as_bytes(), std::string(30, 'a') + "b");

  Name s("Type");
  EXPECT_EQ(s.form(), "StaticBytes");
  EXPECT_EQ(s, Name::from_bytes("Type"));
  // Static bytes can't grow in place, so a push changes the form, here to VecBytes although five
  // bytes would fit inline. Equality looks at the bytes and ignores the form.
  s.push('s');
  EXPECT_EQ(s.form(), "VecBytes");
  EXPECT_EQ(s, Name("Types"));

  EXPECT_EQ(Name::from_string(std::string(30, 'x')).form(), "InlineBytes");
  EXPECT_EQ(Name::from_string(std::string(31, 'x')).form(), "VecBytes");
  EXPECT_TRUE(Name().is_empty());
}

TEST(Dictionary, SetNullRemovesInsertNullKeeps) {
  Dictionary d;
  EXPECT_FALSE(d.set("A", Object::number(1)).has_value());
  auto old = d.set("A", Object::number(2));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old, Object::number(1));
  // Setting Null deletes the key and hands back the old value, while insert below stores Null as a
  // real entry. After an insert, get therefore gives a pointer to Null, and nullptr only for an
  // absent key.
  auto removed = d.set("A", Object());
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(*removed, Object::number(2));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(d.set("Missing", Object()).has_value());

  d.insert(Name("N"), Object());
  ASSERT_NE(d.get("N"), nullptr);
  EXPECT_TRUE(d.get("N")->is_null());
  EXPECT_EQ(d.get("Nope"), nullptr);
}

TEST(Dictionary, FromEntriesLaterDuplicateWins) {
  auto d = Dictionary::from_entries({{Name("B"), Object::number(1)},
                                     {Name("A"), Object::number(2)},
                                     {Name("B"), Object::number(3)}});
  EXPECT_EQ(keys(d), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(*d.get("B"), Object::number(3));
}

TEST(Object, Conversions) {
  // Conversion saturates instead of failing: negatives give 0, 1e30 gives the 64-bit maximum, 5e9
  // gives 4294967295, fractions are cut off (2.9 to 2) and NaN gives 0.
  EXPECT_EQ(*Object::number(-1).into_u64(), 0u);
  EXPECT_EQ(*Object::number(1e30).into_u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*Object::number(2.9).into_u64(), 2u);
  EXPECT_EQ(*Object::number(5e9).into_u32(), 4294967295u);
  EXPECT_EQ(*Object::number(std::nan("")).into_u32(), 0u);
  EXPECT_EQ(*Object::number(std::nan("")).into_u64(), 0u);

  // A stream is not accepted as a dictionary, although it carries one.
  auto d = Object::from_stream(Stream{}).into_dictionary();
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().render(), "Type mismatch. Expected Dictionary, found stream.");
  auto id = Object::boolean(true).into_id();
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().render(), "Type mismatch. Expected indirect reference, found bool.");
  EXPECT_EQ(Object(Id{3, 1}).into_id()->index, 3u);
  EXPECT_EQ(Object(Name("X")).into_name()->as_bytes(), "X");
  EXPECT_FALSE(Object(HexString{"a"}).into_name().has_value());
  EXPECT_EQ(Object(HexString{"a"}).into_name().error().pdf_error()->message(),
            "Type mismatch. Expected Name, found string.");
}

TEST(Object, KindWords) {
  struct Case {
    Object o;
    std::string word;
  };
  // Both string types share one word, as do true and false. These words end the "found ..." part
  // of mismatch errors, so changing one changes those messages.
  const Case cases[] = {
      {Name("A"), "/name"},
      {HexString{}, "string"},
      {ParensString{}, "string"},
      {Object(), "null"},
      {Object::boolean(true), "bool"},
      {Object::boolean(false), "bool"},
      {Object::number(1), "number"},
      {Array(), "array"},
      {Id{1, 0}, "indirect reference"},
      {Dictionary(), "dictionary"},
      {Object::from_stream({}), "stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.o.kind_word(), c.word);
}

TEST(Object, Text) {
  // The length is given because the text holds a zero byte, where a plain literal would end. FE FF
  // marks UTF-16BE, so 00 41 reads as "A".
  const Object s = ParensString{std::string("\xFE\xFF\x00\x41", 4)};
  EXPECT_EQ(*s.into_text(), "A");
  // string_from_object ignores the mark and reads UTF-8: FE and FF each become the three-byte
  // U+FFFD, and 00 and 41 stay, 3 + 3 + 1 + 1 = 8 bytes. "A" stands in its own literal, or it
  // would be read as part of the \x00 escape.
  EXPECT_EQ(*string_from_object(s), std::string("\xEF\xBF\xBD\xEF\xBF\xBD\x00"
                                                "A",
                                                8));
  EXPECT_EQ(*Object(Name::from_bytes("a\xFF")).into_text(), "a\xEF\xBF\xBD");
  EXPECT_FALSE(string_from_object(Object(Name("A"))).has_value());
  EXPECT_EQ(Object::number(1).into_text().error().render(),
            "Type mismatch. Expected Name or ParensString or HexString, found number.");
}

TEST(Object, Mergeable) {
  auto dict_with_type = [](Object type) {
    Dictionary d;
    d.insert(Name("Type"), std::move(type));
    return Object(std::move(d));
  };
  EXPECT_FALSE(dict_with_type(Name("Page")).is_mergeable());
  EXPECT_FALSE(dict_with_type(Name("Catalog")).is_mergeable());
  EXPECT_TRUE(dict_with_type(Name("Annot")).is_mergeable());
  // Only a name counts as the type, so the string "Page" does not block merging.
  EXPECT_TRUE(dict_with_type(ParensString{"Page"}).is_mergeable());
  EXPECT_FALSE(Object(Id{1, 0}).is_mergeable());
  EXPECT_FALSE(Object::from_stream({}).is_mergeable());
  EXPECT_TRUE(Object::number(1).is_mergeable());
}

TEST(Object, EqualityAndOrder) {
  const double nan = std::nan("");
  EXPECT_NE(Object::number(nan), Object::number(nan));
  const Object arr = Array{Object::number(nan)};
  // One NaN inside makes an array unequal even to its own copy.
  EXPECT_NE(arr, Object(arr));
  EXPECT_EQ(Object::number(-0.0), Object::number(0.0));
  EXPECT_NE(Object(HexString{"A"}), Object(ParensString{"A"}));
  // Different kinds order by kind before content: names, then hex strings, then parenthesised
  // strings. So "Z" sorts before an empty hex string.
  EXPECT_TRUE(Object(HexString{"A"}).partial_cmp(ParensString{"A"}) < 0);
  EXPECT_TRUE(Object(Name("Z")).partial_cmp(HexString{}) < 0);
  EXPECT_TRUE(Object::number(1).partial_cmp(Object::number(nan)) ==
              std::partial_ordering::unordered);
  // Arrays compare item by item, and length matters only when one is a prefix of the other: [1] is
  // below [1 null], but [2] is above it.
  EXPECT_TRUE(Object(Array{Object::number(1)}).partial_cmp(Array{Object::number(1), Object()}) < 0);
  EXPECT_TRUE(Object(Array{Object::number(2)}).partial_cmp(Array{Object::number(1), Object()}) > 0);
  EXPECT_TRUE(Object(Id{1, 5}).partial_cmp(Id{2, 0}) < 0);

  // The total order never fails, NaN included, also deep inside.
  EXPECT_TRUE(Object::number(nan).cmp(Object::number(nan)) == 0);
  // The total order puts NaN after 1 and equal to itself, where partial_cmp gives unordered.
  EXPECT_TRUE(Object::number(1).cmp(Object::number(nan)) < 0);
  EXPECT_TRUE(arr.cmp(arr) == 0);

  Stream file{{}, StreamSource::file(10)};
  Stream mem{{}, StreamSource::in_memory("x")};
  // The dictionaries are both empty, so the source decides: file before memory.
  EXPECT_TRUE(Object::from_stream(file).partial_cmp(Object::from_stream(mem)) < 0);
  EXPECT_NE(Object::from_stream(file), Object::from_stream(mem));
  EXPECT_EQ(Object::from_stream(mem), Object::from_stream(mem));
}

TEST(Object, CopyIsDeep) {
  Dictionary inner;
  inner.set("K", Array{Object::number(1), ParensString{"s"}});
  Stream stream{std::move(inner), StreamSource::in_memory("data")};
  Object original = Array{Object::from_stream(std::move(stream)), Name("N")};
  Object copy = original;
  EXPECT_EQ(copy, original);
  // Changes a dictionary three levels down in the copy; the original must still hold its two-item
  // array under K.
  copy.as_array()->items()[0].as_stream()->dictionary.set("K", Object::number(2));
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.as_array()->items()[0].as_stream()->dictionary.get("K")->as_array()->size(),
            2u);
}

TEST(Object, MakeContainers) {
  Object o = Object::number(3);
  // Replaces an object of another kind with an empty container, but keeps one that already fits,
  // so the second call below doesn't lose "A".
  o.make_dictionary().set("A", Object::number(1));
  EXPECT_EQ(o.as_dictionary()->size(), 1u);
  o.make_dictionary();
  EXPECT_EQ(o.as_dictionary()->size(), 1u);
  o.make_array().push(Object());
  EXPECT_EQ(o.as_array()->size(), 1u);
}

// Code can build objects of any depth; copy, compare, render and destroy
// must not recurse per level.
TEST(Object, DeepNestingNeedsNoStack) {
  constexpr int kDepth = 200000;
  Object deep;
  for (int i = 0; i < kDepth; ++i) {
    Object next = (i % 2 == 0) ? Object(Array()) : Object(Dictionary());
    // Moving keeps each step cheap; copying would duplicate all the levels built so far. Even
    // steps wrap in an array and odd ones in a dictionary, so the last step, 199999, leaves a
    // dictionary outermost.
    if (i % 2 == 0) next.as_array()->push(std::move(deep));
    if (i % 2 == 1) next.as_dictionary()->insert(Name("K"), std::move(deep));
    deep = std::move(next);
  }
  Object copy = deep;
  EXPECT_EQ(copy, deep);
  EXPECT_TRUE(copy.cmp(deep) == 0);
  std::string out;
  ASSERT_TRUE(deep.render_append(out).has_value());
  EXPECT_EQ(out.substr(0, 12), "<</K[<</K[<<");
  // Each pair of levels adds the 8 bytes of "<</K[]>>" around the innermost null: 100000 * 8 + 4 =
  // 800004.
  EXPECT_EQ(out.size(), kDepth / 2 * std::string("<</K[]>>").size() + std::string("null").size());
}

TEST(TextString, Encode) {
  EXPECT_EQ(text_string_from_str("Hello"), "Hello");
  EXPECT_EQ(text_string_from_str("\xE2\x82\xAC"
                                 "5"),
            "\xA0"
            "5");
  // One character outside PDFDocEncoding, here U+03A9, turns the whole string into UTF-16BE with
  // its mark.
  EXPECT_EQ(text_string_from_str("A\xCE\xA9"), std::string("\xFE\xFF\x00\x41\x03\xA9", 6));
  EXPECT_EQ(text_string_from_str("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  // U+00A0 can't be written as byte A0, which means the euro sign, so it too forces UTF-16BE.
  EXPECT_EQ(text_string_from_str("\xC2\xA0"), std::string("\xFE\xFF\x00\xA0", 4));
  EXPECT_EQ(text_string_from_str("\xC2\xAD"), std::string("\xFE\xFF\x00\xAD", 4));
  EXPECT_EQ(text_string_from_str(""), "");
  EXPECT_EQ(pdfdoc_encode_str("\xC3\xB1\xCE\xA9", '_'), "\xF1_");
  EXPECT_FALSE(pdfdoc_encode_char(0x16).has_value());
  EXPECT_EQ(*pdfdoc_encode_char(0x17), 0x17);
}

TEST(TextString, Decode) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Damaged input still decodes: an odd last byte 41 counts as the high half of U+4100, and a lone
  // surrogate becomes U+FFFD without swallowing the "A" after it. Undefined byte AD is dropped,
  // and FF FE is not taken as a byte order mark.
  const Case cases[] = {
      {"\xFE\xFF", ""},
      {std::string("\xFE\xFF\x00\x41\x41", 5), "A\xE4\x84\x80"},
      {std::string("\xFE\xFF\xD8\x3D\x00\x41", 6),
       "\xEF\xBF\xBD"
       "A"},
      {"\xFE", "\xC3\xBE"},
      {"A\xAD"
       "B",
       "AB"},
      {"\x80", "\xE2\x80\xA2"},
      {"\x16", "\x17"},
      {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_text_string(c.in), c.out);
  }
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Every defined code decodes to a character that encodes back to it, except
// 0x16, which comes back as 0x17.
TEST(TextString, PdfDocTableRoundTrip) {
  int undefined = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto c = pdfdoc_decode_byte(static_cast<unsigned char>(b));
    if (!c) {
      ++undefined;
      continue;
    }
    const auto back = pdfdoc_encode_char(*c);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, b == 0x16 ? 0x17 : b);
  }
  EXPECT_EQ(undefined, 3);
  // Encoding goes by character, not by equal byte value: code 0x18 stands for U+02D8, so U+0018
  // itself has no code.
  for (char32_t c :
       std::initializer_list<char32_t>{0x16, 0x18, 0x1F, 0x7F, 0x80, 0x9F, 0xA0, 0xAD, 0x3A9}) {
    EXPECT_FALSE(pdfdoc_encode_char(c).has_value()) << static_cast<int>(c);
  }
  EXPECT_EQ(*pdfdoc_encode_char(0x20AC), 0xA0);
  EXPECT_EQ(*pdfdoc_encode_char(0x02D8), 0x18);
}

}  // namespace
}  // namespace corvel::cos
