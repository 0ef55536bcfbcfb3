#include "cos/objects/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "numbers/float_range.h"
#include "logging/log.h"
#include "lexing/parse_state.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kNumberTarget = "corvel::cos::number";

// std::to_chars in fixed notation prints the exact binary value's digits
// above 2^53 (1e23 would come out as 99999999999999991611392), so take the
// shortest digits from scientific notation and place the point by hand.
void place_digits(std::string_view digits, int exponent, std::string& out) {
  // The value is 0.d1d2d3... times 10^(exponent + 1).
  const int point = exponent + 1;  // digits before the point
  const int n = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
    return;
  }
  if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    return;
  }
  out += digits.substr(0, static_cast<std::size_t>(point));
  out += '.';
  out += digits.substr(static_cast<std::size_t>(point));
}

// The form of a token read as `value`: Real with a point or an exponent;
// JustPastExact for the integer that rounds down to ±2^53, which the
// digits of 2^53 itself tell apart.
NumberForm read_form(std::string_view text, bool real, double value) {
  if (real) return NumberForm::Real;
  if (std::fabs(value) != kMaxExactInteger) return NumberForm::Integer;
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text == "9007199254740992" ? NumberForm::Integer : NumberForm::JustPastExact;
}

// Whether the number is written with a point although its value is whole:
// a real as read, and a computed value past ±2^53, which as an integer
// would be refused when read back (and overflow readers past 2^63).
bool needs_point(Number number) {
  if (!std::isfinite(number.value)) return false;
  switch (number.form) {
    case NumberForm::Real:
      return true;
    case NumberForm::Computed:
      return std::fabs(number.value) > kMaxExactInteger;
    case NumberForm::Integer:
    case NumberForm::JustPastExact:
      break;
  }
  return false;
}

}  // namespace

void format_number(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  char digits[32];
  std::size_t nd = 0;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits[nd++] = c;
  }
  place_digits(std::string_view(digits, nd), exponent, out);
}

std::string format_number(double value) {
  std::string out;
  format_number(value, out);
  return out;
}

void format_number_display(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    format_number(value, out);
  }
}

void format_number(Number number, std::string& out) {
  if (number.form == NumberForm::JustPastExact && std::fabs(number.value) == kMaxExactInteger) {
    out += number.value < 0 ? "-9007199254740993" : "9007199254740993";
    return;
  }
  const std::size_t start = out.size();
  format_number(number.value, out);
  if (needs_point(number) && out.find('.', start) == std::string::npos) {
    out += ".0";
  }
}

void format_number_display(Number number, std::string& out) {
  if (std::isfinite(number.value)) {
    format_number(number, out);
  } else {
    format_number_display(number.value, out);
  }
}

NumberToken parse_number(ParseState& state) {
  state.mark();
  NumberToken token;
  token.integer = state.has_lookahead();
  std::string& text = state.scratch();
  text.clear();
  bool real = false;  // a point or an exponent
  // The whole token is kept, however long: a cut token reads a wrong value.
  while (state.has_lookahead() && is_regular(static_cast<unsigned char>(state.peek()))) {
    const char c = static_cast<char>(state.peek());
    text.push_back(c);
    state.bump();
    if (c < '0' || c > '9') {
      token.integer = false;
      real = real || c == '.' || c == 'e' || c == 'E';
    }
    if (!state.has_lookahead()) token.integer = false;
  }
  std::string_view digits = text;
  // from_chars takes no leading "+".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0.0;
  const char* reason = nullptr;
  if (text.empty()) {
    reason = "cannot parse float from empty string";
  } else if (digits.empty() || (digits.front() == '-' && text.front() == '+')) {
    reason = "invalid float literal";
  } else {
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::invalid_argument || res.ptr != digits.data() + digits.size()) {
      reason = "invalid float literal";
    } else if (res.ec == std::errc::result_out_of_range) {
      if (is_float_underflow(digits)) {
        // Too small for a double: it reads as zero, as decimal readers round it.
        value = digits.front() == '-' ? -0.0 : 0.0;
      } else {
        reason = "number out of range";
      }
    } else if (!std::isfinite(value)) {
      // Nothing could write such a number back: NaN and inf mean nothing here.
      reason = "number is not finite";
    }
  }
  if (reason != nullptr) {
    if (logging::enabled(logging::Level::Warn)) {
      logging::warn(kNumberTarget, state.fmt_context() + ": Failed to parse number. " + reason);
    }
    return NumberToken{};
  }
  token.value = value;
  token.form = read_form(text, real, value);
  if (logging::enabled(logging::Level::Trace)) {
    std::string shown;
    format_number_display(value, shown);
    logging::trace(kNumberTarget, state.fmt_context() + ": Parsed " + shown);
  }
  return token;
}

}  // namespace corvel::cos
