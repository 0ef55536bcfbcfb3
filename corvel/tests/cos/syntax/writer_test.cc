/*
 * Checks the bytes that objects are written as, and the separate display text meant for people.
 * Most tests build an object, render it into a string at a given nesting level and compare the
 * whole text; the number tests also parse the text back to show that value and form survive. Level
 * 0 puts dictionary entries and the numbers of an array on lines of their own, while deeper levels
 * stay on one line with as few spaces as possible. The stream and sink tests call the sink
 * interface directly to see how errors come back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "cos/objects/number.h"
#include "cos/objects/object.h"
#include "cos/syntax/parser.h"

namespace corvel::cos {
namespace {

// A failed render is reported but does not stop the test; the caller still gets whatever was
// appended before the error.
std::string rendered(const Object& o, std::uint32_t level = 0) {
  std::string out;
  EXPECT_TRUE(o.render_append(out, level).has_value());
  return out;
}

Object nums(std::initializer_list<double> values) {
  Array a;
  for (double v : values) a.push(Object::number(v));
  return a;
}

// A number the program computes is always written: an integer when it is
// whole within ±2^53, otherwise the shortest digits with a point and no
// exponent; every finite one reads back as the same float.
TEST(Writer, ComputedNumbers) {
  const double exact = 9007199254740992.0;  // 2^53
  const std::string zeros292(292, '0');
  // The rows sit on the limits of the format. exact / 4 is 2^51, where doubles are 0.5 apart, so
  // the half is still exact; exact + 2 is the next double after 2^53 and the first to need ".0".
  // The largest double has 17 digits and 292 zeros, and 5e-324 has its 5 in the 324th decimal
  // place.
  const std::pair<double, std::string> cases[] = {
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1.5e-7, "0.00000015"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {-0.0, "-0"},
      {0.0, "0"},
      {7.0, "7"},
      {100.0, "100"},
      {-12.25, "-12.25"},
      {123456.789, "123456.789"},
      {exact - 1, "9007199254740991"},
      {exact, "9007199254740992"},
      {-exact, "-9007199254740992"},
      {exact / 4 + 0.5, "2251799813685248.5"},
      {exact + 2, "9007199254740994.0"},
      {-exact - 2, "-9007199254740994.0"},
      {1e17, "100000000000000000.0"},
      {-1e17, "-100000000000000000.0"},
      {1e21, "1000000000000000000000.0"},
      {1e23, "100000000000000000000000.0"},
      {3.4e38, "340000000000000000000000000000000000000.0"},
      {1.7976931348623157e308, "17976931348623157" + zeros292 + ".0"},
      {-1.7976931348623157e308, "-17976931348623157" + zeros292 + ".0"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rendered(Object::number(value)), text);
    const std::optional<double> back = parse_object_from_bytes(text).as_number();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
    // -0.0 equals 0.0, so the check above would pass with the sign lost.
    EXPECT_EQ(std::signbit(*back), std::signbit(value));
  }
  // Arithmetic on numbers read in any form gives a computed number.
  const double read_real = *parse_object_from_bytes("3.4e38").as_number();
  // Adding 10 to 3.4e38 is lost in rounding, so the value is unchanged and only the form goes back
  // to computed.
  EXPECT_EQ(rendered(Object::number(read_real + 10)), "340000000000000000000000000000000000000.0");
  const double read_integer = *parse_object_from_bytes("100000000000000000").as_number();
  // The token was read as an integer, but its doubled value is past 2^53 and computed, so it gains
  // a point.
  EXPECT_EQ(rendered(Object::number(read_integer * 2)), "200000000000000000.0");
  // No reader reads NaN or the infinities back; the file writers refuse
  // them before this.
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(rendered(Object::number(value)), "0");
  }
  std::string shown;
  format_number_display(std::nan(""), shown);
  EXPECT_EQ(shown, "NaN");
}

// A number is written in the form it was read in: a real keeps a point
// whatever its size, an integer token stays an integer at any size (the
// file writers refuse it past ±2^53), the integer just past 2^53 keeps its
// digits. The form goes through copies, and a number compares by its
// value alone.
TEST(Writer, NumbersAsRead) {
  // The same double gives different text by form: 1e17 is written without a point as Integer and
  // with one as Computed. JustPastExact stores 2^53 itself, and the writer supplies the final 3
  // that the double cannot hold.
  const std::pair<Number, std::string> cases[] = {
      {{612.0, NumberForm::Real}, "612.0"},
      {{-0.0, NumberForm::Real}, "-0.0"},
      {{2.5, NumberForm::Real}, "2.5"},
      {{1e-7, NumberForm::Real}, "0.0000001"},
      {{3.4028234660e38, NumberForm::Real}, "340282346600000000000000000000000000000.0"},
      {{-3.4028234660e38, NumberForm::Real}, "-340282346600000000000000000000000000000.0"},
      {{9007199254740992.0, NumberForm::JustPastExact}, "9007199254740993"},
      {{-9007199254740992.0, NumberForm::JustPastExact}, "-9007199254740993"},
      {{612.0, NumberForm::Integer}, "612"},
      {{1e17, NumberForm::Integer}, "100000000000000000"},
      {{1e17, NumberForm::Computed}, "100000000000000000.0"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rendered(Object::number(number)), text);
  }

  const std::string read = "[612.0 612 2. 9007199254740993 -9007199254740993 9007199254740992 "
                           "340282346600000016151267322115014000640.000000 1e40 "
                           "100000000000000000]";
  const std::string written = "[612.0 612 2.0 9007199254740993 -9007199254740993 "
                              "9007199254740992 340282346600000000000000000000000000000.0 "
                              "10000000000000000000000000000000000000000.0 100000000000000000]";
  const Object parsed = parse_object_from_bytes(read);
  // Nesting the parsed array in a dictionary inside another array shows that the forms survive
  // copying at depth.
  const Object copy = Array{Dictionary{{Name("A"), parsed}}};
  EXPECT_EQ(rendered(parsed, 1), written);
  EXPECT_EQ(rendered(copy, 1), "[<</A" + written + ">>]");
  // Written text is stable: reading it and writing it again gives the same bytes, even where the
  // first pass shortened the digits or expanded an exponent.
  EXPECT_EQ(rendered(parse_object_from_bytes(written), 1), written);
  EXPECT_EQ(parse_object_from_bytes("612.0"), Object::number(612));
  EXPECT_EQ(parse_object_from_bytes("9007199254740993").cmp(Object::number(9007199254740992.0)),
            std::weak_ordering::equivalent);
}

TEST(Writer, Scalars) {
  struct Case {
    Object o;
    std::string text;
  };
  // Names escape the space, #, delimiters, NUL, 0x7F and bytes such as 0xE9 as # and two lowercase
  // hex digits, but leave a backslash alone. Literal strings escape parentheses even when
  // balanced, and leave bytes without a short escape, such as 0x01 and 0xFF, raw.
  const Case cases[] = {
      {Object(), "null"},
      {Object::boolean(true), "true"},
      {Object::boolean(false), "false"},
      {Id{12, 0}, "12 0 R"},
      {Name::from_bytes("A B#"), "/A#20B#23"},
      {Name::from_bytes("caf\xE9"), "/caf#e9"},
      {Name::from_bytes("a\\b"), "/a\\b"},
      {Name::from_bytes(std::string("\x00()<>[]{}/%\x7F", 12)),
       "/#00#28#29#3c#3e#5b#5d#7b#7d#2f#25#7f"},
      {Name(), "/"},
      {HexString{"\xAB\x01"}, "<ab01>"},
      {HexString{}, "<>"},
      {ParensString{"a(b)c"}, "(a\\(b\\)c)"},
      {ParensString{std::string("a\0b", 3)}, std::string("(a\0b)", 5)},
      {ParensString{"\n\r\t\b\f\\\x01\xFF"}, "(\\n\\r\\t\\b\\f\\\\\x01\xFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rendered(c.o), c.text);
    // Scalars have no inner separators, so the level must not change them.
    EXPECT_EQ(rendered(c.o, 3), c.text);
  }
}

TEST(Writer, Containers) {
  EXPECT_EQ(rendered(nums({1, 2, 3})), "[1\n2\n3]");
  Dictionary holder;
  holder.set("A", nums({1, 2, 3}));
  // The array moves one level down inside the dictionary, so its newlines become spaces.
  EXPECT_EQ(rendered(holder, 1), "<</A[1 2 3]>>");

  Dictionary ab;
  // B is set first to show that the output follows the order of the keys, not of the calls.
  ab.set("B", Object::number(2));
  ab.set("A", Object::number(1));
  EXPECT_EQ(rendered(ab, 1), "<</A 1/B 2>>");
  EXPECT_EQ(rendered(ab), "<</A 1\n/B 2>>");
  EXPECT_EQ(rendered(Dictionary()), "<<>>");
  EXPECT_EQ(rendered(Array()), "[]");

  struct Case {
    Array a;
    std::string text;
  };
  // At level 1 a space appears only where two tokens would otherwise run together: "/A 1" needs
  // it, while "1/A" and "(a)1" do not because a delimiter already parts them.
  const Case cases[] = {
      {{Object::number(0), Object::number(0), Object::number(612), Object::number(792)},
       "[0 0 612 792]"},
      {{Name("A"), Name("B")}, "[/A/B]"},
      {{Object::number(1), Name("A")}, "[1/A]"},
      {{Name("A"), Object::number(1)}, "[/A 1]"},
      {{ParensString{"a"}, Object::number(1)}, "[(a)1]"},
      {{Id{1, 0}, Id{2, 0}}, "[1 0 R 2 0 R]"},
      {{Object::boolean(true), Object::boolean(false)}, "[true false]"},
      {{Array{}, Dictionary{}, HexString{"A"}}, "[[]<<>><41>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rendered(Object(c.a), 1), c.text);
  }
}

TEST(Writer, PageDictionary) {
  Dictionary fonts;
  fonts.set("F1", Id{5, 0});
  Dictionary resources;
  resources.set("Font", std::move(fonts));
  Dictionary page;
  page.set("Resources", std::move(resources));
  page.set("Parent", Id{3, 0});
  page.set("MediaBox", nums({0, 0, 612, 792}));
  page.set("Type", Name("Page"));
  // Type comes first although it was set last, and the other keys follow in byte order. Only the
  // outer dictionary breaks lines; the nested resources stay on one.
  EXPECT_EQ(
      rendered(page),
      "<</Type/Page\n/MediaBox[0 0 612 792]\n/Parent 3 0 R\n/Resources<</Font<</F1 5 0 R>>>>>>");
  Dictionary values;
  values.set("Title", ParensString{"x"});
  values.set("Kids", Array{Id{3, 0}});
  values.set("Count", Object::number(3));
  values.set("Flag", Object::boolean(true));
  EXPECT_EQ(rendered(values, 1), "<</Count 3/Flag true/Kids[3 0 R]/Title(x)>>");
}

TEST(Writer, Streams) {
  Dictionary d;
  d.set("Length", Object::number(5));
  const Object mem = Object::from_stream(Stream{d, StreamSource::in_memory("hello")});
  EXPECT_EQ(rendered(mem), "<</Length 5>>\nstream\nhello\nendstream");
  // The newlines around the stream keywords stay at level 1, since they belong to the stream
  // syntax and not to the layout.
  EXPECT_EQ(rendered(Array{mem}, 1), "[<</Length 5>>\nstream\nhello\nendstream]");
  EXPECT_EQ(mem.fmt_display(), "<</Length 5>>\nstream\nyadayada\nendstream");

  // A file source holds only a position, and render has no file to read the data from, so it must
  // fail instead of writing an empty stream.
  const Object file = Object::from_stream(Stream{d, StreamSource::file(10)});
  std::string sink_bytes;
  StringSink sink(sink_bytes);
  Result<void> r = file.render(sink);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(r.error().render(), "cannot render file streams");
  // The dictionary is written before the error is found, so a failed render can leave partial
  // output in the sink.
  EXPECT_EQ(sink_bytes, "<</Length 5>>");
  // Display puts fixed text in place of the data, so it works without reaching the file.
  EXPECT_EQ(file.fmt_display(), "<</Length 5>>\nstream\nyadayada\nendstream");
}

// A sink that fails after accepting some bytes.
class FailingSink final : public ByteSink {
 public:
  // Fails on the first call with a kind that render does not produce for a file stream, so the
  // test can tell that the sink's own error came through.
  Result<void> write(std::string_view) override { return Error::io(ErrorKind::WriteZero); }
};

TEST(Writer, SinkErrorsReturnUnchanged) {
  FailingSink sink;
  Result<void> r = Object(Name("A")).render(sink);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
}

TEST(Writer, Display) {
  EXPECT_EQ(Object(Name::from_bytes("\xE9")).fmt_display(), "/#e9");
  // Display turns the byte 0xE9 into UTF-8, whereas rendering writes such a byte raw; display text
  // is therefore not fit for a file.
  EXPECT_EQ(Object(ParensString{"\xE9"}).fmt_display(), "(\xC3\xA9)");
  EXPECT_EQ(Object(Id{7, 1}).fmt_display(), "7 1 R");
  EXPECT_EQ((Id{7, 1}.to_string()), "7 1 R");
}

}  // namespace
}  // namespace corvel::cos
