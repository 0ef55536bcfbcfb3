#pragma once
// PDF numbers: every number is a 64-bit float. Written in the shortest
// positional form that reads back to the same value; read leniently.

#include <string>

namespace corvel {
class ParseState;
}

namespace corvel::cos {

// Appends the shortest decimal text that reads back to `value`, without an
// exponent ("0.0000001", "1000000000000000000000", "-0", "7"). NaN and the
// infinities cannot be read back by any PDF reader, so they are written "0".
void format_number(double value, std::string& out);
std::string format_number(double value);
// As format_number, but shows NaN, "inf" and "-inf" as such: for log lines.
void format_number_display(double value, std::string& out);

struct NumberToken {
  double value = 0.0;
  // True only for a token of decimal digits alone that more input follows;
  // it lets the parser fold "N G R" into a reference.
  bool integer = false;
};

// Reads a number token at the lookahead of `state`. Malformed or non-finite
// tokens read as 0 (integer flag false) with a warning; never fails.
NumberToken parse_number(ParseState& state);

}  // namespace corvel::cos
