/*
 * Checks how update_trailer_id rewrites the /ID entry of a trailer dictionary from a rolling hash.
 * Each test builds a trailer in memory, passes it in together with a hash and then looks at the
 * same dictionary, which is changed in place. On success /ID is a two-element array: a first
 * string carried over from the old /ID where there is a usable one, and a fresh digest. On failure
 * the entry is gone.
 */
#include "cos/write/trailer_id.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::cos {
namespace {

RollingHash hash_of(std::string_view bytes) {
  RollingHash hash;
  hash.absorb(bytes);
  return hash;
}

TEST(UpdateTrailerId, KeepsTheFirstStringOnly) {
  // The length of 2 is given because the string holds a zero byte; built from the bare literal it
  // would stop after \x01.
  const Object a = HexString{std::string("\x01\x00", 2)};
  const Object b = HexString{"\x03"};
  const Object lit = ParensString{"first"};
  struct Case {
    const char* label;
    std::optional<Object> old_id;
    std::optional<Object> kept;  // none: the new digest twice
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"two strings", Object(Array{a, b}), a},
      {"literal first", Object(Array{lit, b}), lit},
      {"not an array", Object::number(5), std::nullopt},
      {"empty array", Object(Array{}), std::nullopt},
      {"number first", Object(Array{Object::number(1), b}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Dictionary trailer{{Name("Size"), Object::number(4)}};
    if (c.old_id) trailer.set("ID", *c.old_id);
    ASSERT_TRUE(update_trailer_id(trailer, hash_of("1 0 obj\nnull\nendobj\n")).has_value());
    const Array* id = trailer.get("ID")->as_array();
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->size(), 2u);
    const HexString* digest = (*id)[1].as_hex_string();
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(digest->s.size(), 8u);
    // With nothing to keep, the digest stands in both places, so the second element serves as the
    // expected first one.
    EXPECT_EQ((*id)[0], c.kept ? *c.kept : (*id)[1]);
  }
}

TEST(UpdateTrailerId, DigestCoversTheBytesAndTheOldId) {
  auto digest = [](std::string_view bytes, std::optional<Object> old_id) {
    Dictionary trailer;
    if (old_id) trailer.set("ID", *old_id);
    EXPECT_TRUE(update_trailer_id(trailer, hash_of(bytes)).has_value());
    return (*trailer.get("ID")->as_array())[1];
  };
  const Object old_id(Array{Object(HexString{"a"}), Object(HexString{"b"})});
  EXPECT_EQ(digest("same", old_id), digest("same", old_id));
  EXPECT_NE(digest("same", old_id), digest("other", old_id));
  EXPECT_NE(digest("same", old_id), digest("same", std::nullopt));
  // With no old /ID the four bytes "null" are hashed in its place.
  const Object expected = [] {
    // Rebuilds the digest by hand and so fixes the order of hashing: the bytes "x" first, then the
    // text that stands for the old /ID.
    RollingHash h = hash_of("x");
    h.absorb("null");
    const auto d = h.finish();
    return Object(HexString{std::string(d.begin(), d.end())});
  }();
  EXPECT_EQ(digest("x", std::nullopt), expected);
}

TEST(UpdateTrailerId, UnrenderableOldIdFailsAndLeavesNoId) {
  Stream in_file;
  in_file.source = StreamSource::file(100);
  Dictionary trailer;
  // The old /ID has to be rendered to be hashed, and a stream whose data lies in a file can't be.
  trailer.set("ID", Object::from_stream(std::move(in_file)));
  Result<void> r = update_trailer_id(trailer, RollingHash());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "cannot render file streams");
  EXPECT_FALSE(trailer.contains("ID"));
}

}  // namespace
}  // namespace corvel::cos
