/*
 * Checks what registration marks need: a colour space that paints on all separations, a free name
 * for it in a resource dictionary, and the path text of the round target. Storing the colour space
 * adds a function object to the document, so its test predicts object numbers. Most expected
 * values are whole renderings, so a change in number format or key order fails here too.
 */
#include "imposition/registration_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cos/objects/number.h"
#include "pdf/pages/new_document.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Id;
using corvel::cos::Name;
using corvel::cos::Object;

std::string rendered(const Object& object) {
  std::string out;
  EXPECT_TRUE(object.render_append(out).has_value());
  return out;
}

TEST(RegistrationColorSpace, ArrayAndStoredFunction) {
  auto doc = corvel::pdf::new_document(0);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  // Read before the calls below, because this is the number the first stored function will get.
  // The second call gets the one after it.
  const std::uint32_t next = doc->next_object_number();
  const corvel::cos::Array first = make_registration_color_space(*doc);
  const corvel::cos::Array second = make_registration_color_space(*doc);

  ASSERT_EQ(first.size(), 4u);
  const Id function_id{next, 0};
  EXPECT_EQ(rendered(Object(first)),
            "[/Separation\n/All\n/DeviceGray\n" + function_id.to_string() + "]");
  // Each call stores a function of its own, so the arrays differ.
  EXPECT_FALSE(Object(first).eq(Object(second)));
  const Id second_function{next + 1, 0};
  EXPECT_EQ(second[3].as_ref(), second_function);

  auto function = doc->get_object(Id{next, 0});
  ASSERT_TRUE(function.has_value()) << function.error().render();
  const corvel::cos::Stream* stream = function->as_stream();
  ASSERT_NE(stream, nullptr);
  std::string dict;
  ASSERT_TRUE(Object(stream->dictionary).render_append(dict).has_value());
  // The function turns a tint t into the gray 1 - t, so full tint is gray 0, which is black.
  // /Length is the 13 characters of its text.
  EXPECT_EQ(dict, "<</Domain[0 1]\n/FunctionType 4\n/Length 13\n/Range[0 1]>>");
  ASSERT_NE(stream->source.as_memory(), nullptr);
  EXPECT_EQ(stream->source.as_memory()->bytes, "{ neg 1 add }");
}

TEST(InsertUniqueResource, Names) {
  const Object value = Object::ref(7, 0);
  struct Case {
    const char* what;
    Dictionary dict;
    const char* base;
    const char* expected;
    std::size_t size_after;
  };
  // The value is looked for first: if it is already there under another name, that name is
  // returned and the dictionary does not grow. Otherwise the base name is tried, then the base
  // with 2, 3 and so on, so csAll and csAll2 being taken gives csAll3. References are compared
  // with their generation, so 7 0 and 7 1 are different values.
  const Case cases[] = {
      {"empty dictionary takes the base", {}, "csAll", "csAll", 1},
      {"the same value under another name is reused",
       {{Name::from_bytes("Other"), Object::ref(7, 0)}},
       "csAll",
       "Other",
       1},
      {"taken names are skipped",
       {{Name::from_bytes("csAll"), Object::ref(1, 0)},
        {Name::from_bytes("csAll2"), Object::ref(2, 0)}},
       "csAll",
       "csAll3",
       3},
      {"a different generation is a different value",
       {{Name::from_bytes("csAll"), Object::ref(7, 1)}},
       "csAll",
       "csAll2",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call may add an entry, so it works on a copy of the constant table's dictionary.
    Dictionary dict = c.dict;
    const Name name = insert_unique_resource(dict, Name::from_bytes(c.base), value);
    EXPECT_EQ(name, std::string_view(c.expected));
    EXPECT_EQ(dict.size(), c.size_after);
    ASSERT_NE(dict.get(name.as_bytes()), nullptr);
    EXPECT_TRUE(dict.get(name.as_bytes())->eq(value));
  }
}

TEST(RegistrationTarget, GoldenContent) {
  struct Case {
    float x, y, s;
    const char* expected;
  };
  // The arms reach s from the centre and the circle has two thirds of that as radius: 6 gives arms
  // from 44 to 56 and a radius of 4. Its four curves use the usual factor of about 0.5523 for a
  // quarter circle, and 4 times that is the 2.20914 in the control points. A size of 0 is accepted
  // and writes the same operators, all at one point.
  const Case cases[] = {
      {100, 50, 6,
       "100 56 m 100 44 l S\n"
       "94 50 m 106 50 l S\n"
       "96 50 m\n"
       "96 52.20914 97.79086 54 100 54 c\n"
       "102.20914 54 104 52.20914 104 50 c\n"
       "104 47.79086 102.20914 46 100 46 c\n"
       "97.79086 46 96 47.79086 96 50 c\n"
       "S\n"},
      {3, 4, 0,
       "3 4 m 3 4 l S\n"
       "3 4 m 3 4 l S\n"
       "3 4 m\n"
       "3 4 3 4 3 4 c\n"
       "3 4 3 4 3 4 c\n"
       "3 4 3 4 3 4 c\n"
       "3 4 3 4 3 4 c\n"
       "S\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(draw_registration_target(out, c.x, c.y, c.s).has_value());
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RegistrationTarget, NonFiniteNumberIsAnError) {
  std::string out;
  // Infinity cannot be written as a PDF number, so the call reports invalid input instead of
  // putting unusable text into the content.
  const auto drawn = draw_registration_target(out, std::numeric_limits<float>::infinity(), 0, 1);
  ASSERT_FALSE(drawn.has_value());
  EXPECT_EQ(drawn.error().kind(), corvel::ErrorKind::InvalidInput);
}

}  // namespace
}  // namespace ops
