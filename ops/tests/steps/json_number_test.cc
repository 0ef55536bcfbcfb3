/*
 * Checks the text that two formatters produce for a double: format_steps_float changes to an
 * exponent for very large and very small values, while format_plain_float writes such values out
 * in full. In both, whole numbers keep a ".0" and negative zero keeps its sign.
 */
#include "steps/json_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace ops {
namespace {

TEST(JsonNumber, StepsFloatForms) {
  struct Case {
    double value;
    std::string_view text;
  };
  // With the value written as 0.d times 10^p, 1e15 has p = 16 and stays plain, while 1e16 has p =
  // 17 and gets an exponent. At the small end 0.00001 has p = -4 and 0.000001 has p = -5.
  for (const Case& c : {
           Case{0.0, "0.0"},
           Case{-0.0, "-0.0"},
           Case{612.0, "612.0"},
           Case{-90.0, "-90.0"},
           Case{1e15, "1000000000000000.0"},
           Case{12.5, "12.5"},
           Case{0.5, "0.5"},
           Case{0.00001, "0.00001"},
           Case{1e16, "1e16"},
           Case{0.000001, "1e-6"},
           Case{123456789012345680.0, "1.2345678901234568e17"},
           Case{0.1, "0.1"},
           Case{1.0 / 3.0, "0.3333333333333333"},
           Case{5e-324, "5e-324"},
           Case{std::numeric_limits<double>::max(), "1.7976931348623157e308"},
           Case{1234567.125, "1234567.125"},
           // The edges of the plain forms: p = 16 and p = -4 are still plain.
           Case{1234567890123456.0, "1234567890123456.0"},
           Case{1234567890123456.2, "1234567890123456.2"},
           Case{1.5e16, "1.5e16"},
           Case{0.000015, "0.000015"},
           Case{-0.0000015, "-1.5e-6"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_steps_float(c.value), c.text);
  }
}

TEST(JsonNumber, PlainFloatForms) {
  struct Case {
    double value;
    std::string_view text;
  };
  // 2^64 is 18446744073709551616, but just the 17 digits that identify the double are written and
  // zeros fill the rest.
  for (const Case& c : {
           Case{2.0, "2.0"},
           Case{-0.0, "-0.0"},
           Case{2.5, "2.5"},
           Case{1e20, "100000000000000000000.0"},
           Case{1e-7, "0.0000001"},
           Case{18446744073709551616.0, "18446744073709552000.0"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_plain_float(c.value), c.text);
  }
}

}  // namespace
}  // namespace ops
