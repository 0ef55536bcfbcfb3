/*
 * Parses small JSON texts with parse_json and inspects the value tree, or the message and category
 * of the error. The last test goes through read_json_text instead, which takes its bytes from a
 * source that can fail or never end.
 */
#include "steps/json_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "support/failing_source.h"

namespace ops {
namespace {

// The brackets balance, so depth is the one thing that can make such a text fail.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParser, KeepsMembersInOrderWithRepeats) {
  auto v = parse_json(R"({"b": 1, "a": [true, null], "b": "x"})");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  // A repeated key is neither merged nor refused: both "b" members stay, at places 0 and 2.
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[1].key, "a");
  EXPECT_EQ(v->members[2].value.text, "x");
  EXPECT_EQ(v->members[1].value.items.size(), 2u);
}

TEST(JsonParser, NumberKinds) {
  struct Case {
    const char* text;
    JsonType type;
  };
  // Integers are Unsigned up to 2^64 - 1 and Negative down to -2^63; one step beyond either end
  // they become Float. "-0" is a Float because an integer cannot keep the sign of zero. A fraction
  // or exponent also makes a Float, and "1e-400", too small for a double, is still accepted.
  for (const Case& c :
       {Case{"0", JsonType::Unsigned}, Case{"18446744073709551615", JsonType::Unsigned},
        Case{"18446744073709551616", JsonType::Float},
        Case{"-9223372036854775808", JsonType::Negative},
        Case{"-9223372036854775809", JsonType::Float}, Case{"-0", JsonType::Float},
        Case{"2.0", JsonType::Float}, Case{"1e2", JsonType::Float},
        Case{"1e-400", JsonType::Float}}) {
    SCOPED_TRACE(c.text);
    auto v = parse_json(c.text);
    ASSERT_TRUE(v.has_value()) << v.error().message();
    EXPECT_EQ(v->type, c.type);
  }
  EXPECT_EQ(parse_json("5e-324")->float_value, 5e-324);
  // -0.0 equals 0.0 in a comparison, so the sign bit has to be tested itself.
  EXPECT_TRUE(std::signbit(parse_json("-0")->float_value));
  EXPECT_EQ(parse_json("-9223372036854775808")->negative_value, INT64_MIN);
}

TEST(JsonParser, StringEscapesAndUtf8) {
  auto v = parse_json(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é")");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(v->text, "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

TEST(JsonParser, DepthLimit) {
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).has_value());
  auto deep = parse_json(nested(kMaxJsonDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(deep.error().category(), JsonErrorCategory::Syntax);
  // A hostile text far deeper than the limit fails the same way, without
  // exhausting the stack.
  EXPECT_FALSE(parse_json(std::string(1'000'000, '[')).has_value());
}

TEST(JsonParser, PositionsCountLinesAndBytes) {
  auto v = parse_json("[\n  1,\n  x\n]");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "expected value at line 3 column 3");
  auto eof = parse_json("[\n  1,\n");
  EXPECT_EQ(eof.error().message(), "EOF while parsing a value at line 3 column 0");
  EXPECT_EQ(eof.error().category(), JsonErrorCategory::Eof);
}

// Fills the whole buffer on each read and never reports an end. Blanks are valid before a JSON
// value, so nothing but the size limit can stop the reading.
class EndlessSource final : public corvel::ByteSource {
 public:
  corvel::Result<std::size_t> read(std::span<char> buf) override {
    std::fill(buf.begin(), buf.end(), ' ');
    return buf.size();
  }
};

TEST(JsonParser, SourceFailuresAreIoErrors) {
  corvel::testing::FailingSource failing({}, "no access", corvel::ErrorKind::PermissionDenied);
  auto text = read_json_text(failing);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().category(), JsonErrorCategory::Io);
  // The kind given by the source must survive the conversion to a general error.
  EXPECT_EQ(text.error().to_error().kind(), corvel::ErrorKind::PermissionDenied);
  EXPECT_EQ(text.error().message(), "no access");

  EndlessSource endless;
  auto huge = read_json_text(endless, 1 << 20);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().category(), JsonErrorCategory::Io);
  EXPECT_EQ(huge.error().message(), "the JSON text is larger than 1048576 bytes");
}

}  // namespace
}  // namespace ops
