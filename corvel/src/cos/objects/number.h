#pragma once
// PDF numbers: every number is a 64-bit float, with the form it was read
// in or the mark that the program made it. Written in the shortest
// positional form that reads back to the same value; read leniently.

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

// Where a number comes from, which decides how it is written.
enum class NumberForm : std::uint8_t {
  // Made by the program, from whatever it read: written so that every
  // reader reads back the same value. A whole value within ±2^53 is an
  // integer; anything else has a point: "0.5", and 1e17 is written
  // 100000000000000000.0, since past 2^53 an integer reads as a float that
  // is no sign of what was written (and past 2^63 overflows readers that
  // keep integers in 64 bits), where a real reads as the value meant.
  Computed,
  // Read as an integer token: written as read. Beyond ±2^53 the float may
  // hold another integer than the one read (9007199254740995 reads as
  // 9007199254740996), so the file writers refuse it rather than write it
  // as another.
  Integer,
  // Read with a decimal point (or an exponent): written with a point,
  // whatever its size, so that readers read a real again ("1e40" is
  // written 10000000000000000000000000000000000000000.0).
  Real,
  // Read as the integer ±9007199254740993, the first that a 64-bit float
  // does not hold: it reads as ±2^53, which is no sign of what was read,
  // so the form keeps it. Written as read; the file writers refuse it, as
  // they refuse every integer token beyond ±2^53.
  JustPastExact,
};

struct Number {
  double value = 0.0;
  NumberForm form = NumberForm::Computed;
};

// The number in its form: a real with a point, ±9007199254740993 as such,
// a computed number beyond ±2^53 with a point.
void format_number(Number number, std::string& out);
// As format_number, with NaN and the infinities shown: for messages.
void format_number_display(Number number, std::string& out);

struct NumberToken {
  double value = 0.0;
  // True only for a token of decimal digits alone that more input follows;
  // it lets the parser fold "N G R" into a reference.
  bool integer = false;
  NumberForm form = NumberForm::Integer;
};

// Reads a number token at the lookahead of `state`. Malformed or non-finite
// tokens read as 0 (integer flag false) with a warning; never fails.
NumberToken parse_number(ParseState& state);

}  // namespace corvel::cos
