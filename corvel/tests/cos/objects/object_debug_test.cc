/*
 * Pins the exact debug text of objects built in memory, one table row per form, up to a dictionary
 * held inside a stream.
 */
#include "cos/objects/object_debug.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvel::cos {
namespace {

TEST(ObjectDebug, Forms) {
  Dictionary d;
  d.set("Columns", Object::number(5));
  struct Case {
    Object object;
    std::string text;
  };
  // The text shows how a name is stored, so a change of storage form fails here too. Whole numbers
  // keep ".0" (5 gives 5.0), and in strings a newline becomes \x0a and a quote gets a backslash.
  const Case cases[] = {
      {Object::number(5), "Number(5.0)"},
      {Object::number(-2.5), "Number(-2.5)"},
      {Object::name("Foo"), "Name(InlineBytes(\"Foo\"))"},
      {Object(), "Null"},
      {Object::boolean(true), "True"},
      {Object::ref(9, 0), "Ref(Id { index: 9, generation: 0 })"},
      {Object(Array{Object::number(1), Object(HexString{"A\n"})}),
       "Array(Array([Number(1.0), HexString(HexString(\"A\\x0a\"))]))"},
      {Object(d), "Dictionary(Dictionary({Name(InlineBytes(\"Columns\")): Number(5.0)}))"},
      {Object::number(std::nan("")), "Number(NaN)"},
      {Object::number(-INFINITY), "Number(-inf)"},
      {Object(ParensString{"a\"b"}), "ParensString(ParensString { s: \"a\\\"b\" })"},
      {Object::from_stream(Stream{d, StreamSource::file(17)}),
       "Stream(Stream { dictionary: Dictionary({Name(InlineBytes(\"Columns\")): Number(5.0)}), "
       "source: File(17) })"},
  };
  for (const Case& c : cases) EXPECT_EQ(object_debug(c.object), c.text);
}

}  // namespace
}  // namespace corvel::cos
