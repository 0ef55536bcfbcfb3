#pragma once
// PDF numbers: every number is a 64-bit float, with the form it was read in.
// Written in the shortest positional form that reads back to the same value;
// read leniently.

#include <cstdint>
#include <string>

namespace corvel {
class ParseState;
}

namespace corvel::cos {

// 2^53: every integer of this magnitude or less is held exactly.
inline constexpr double kMaxExactInteger = 9007199254740992.0;

// Appends the shortest decimal text that reads back to `value`, without an
// exponent ("0.0000001", "1000000000000000000000", "-0", "7"). NaN and the
// infinities cannot be read back by any PDF reader, so they are written "0".
void format_number(double value, std::string& out);
std::string format_number(double value);
// As format_number, but shows NaN, "inf" and "-inf" as such: for log lines.
void format_number_display(double value, std::string& out);

// How a number was read, which decides how it is written back. Numbers
// the program makes are Plain.
enum class NumberForm : std::uint8_t {
  // The shortest text, without a point when the value is whole.
  Plain,
  // Read with a decimal point (or an exponent): written with a point,
  // whatever its size, so that readers read a real again ("1e40" is
  // written 10000000000000000000000000000000000000000.0).
  Real,
  // Read as the integer ±9007199254740993, the first that a 64-bit float
  // does not hold: it reads as ±2^53, which is no sign of what was read,
  // so the form keeps it (every larger integer reads as a float beyond
  // 2^53). Written as read; the file writers refuse it, as they refuse
  // every integer beyond ±2^53.
  JustPastExact,
};

struct Number {
  double value = 0.0;
  NumberForm form = NumberForm::Plain;
};

// The number as read: a real with a point, ±9007199254740993 as such.
void format_number(Number number, std::string& out);
// As format_number, with NaN and the infinities shown: for messages.
void format_number_display(Number number, std::string& out);

struct NumberToken {
  double value = 0.0;
  // True only for a token of decimal digits alone that more input follows;
  // it lets the parser fold "N G R" into a reference.
  bool integer = false;
  NumberForm form = NumberForm::Plain;
};

// Reads a number token at the lookahead of `state`. Malformed or non-finite
// tokens read as 0 (integer flag false) with a warning; never fails.
NumberToken parse_number(ParseState& state);

}  // namespace corvel::cos
