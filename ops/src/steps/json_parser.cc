/*
 * Turns JSON text into a tree of JsonValue with an explicit stack in place of recursion. The main
 * loop alternates two steps: begin_value reads a scalar or pushes an opened container, and
 * after_item, once a finished value has joined its parent, reads the comma or closing bracket
 * behind it. A container closed there becomes the finished value for the next level out. The
 * parsing methods share one cursor and line count, and a false return means that error_ is filled,
 * so callers stop at once. Gathering the bytes of a source under a size limit is a separate step.
 */
#include "steps/json_parser.h"

#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "numbers/float_range.h"
#include "text/utf8.h"

namespace ops {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An open array or object and, for an object, the key whose value comes next.
struct Frame {
  JsonValue value;
  std::string key;
  TextPos key_pos;
};

// glibc's strtod gives subnormal numbers where from_chars only reports an
// underflow; it needs the "C" locale so that a program locale cannot change
// the decimal point.
double parse_tiny_float(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// Good for one parse of one text, since the cursor and the stack are never reset. The text is only
// viewed, so its bytes must stay alive until run returns.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}
  JsonResult<JsonValue> run();

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // Columns count bytes, not characters, and start at 1. When a line starts at index 2 and the
  // cursor is at index 3, the column is 3 - 2 + 1 = 2.
  TextPos here() const { return {line_, pos_ - line_start_ + 1}; }
  // The byte just before the cursor, for faults noticed after it was consumed and for the end of
  // the text. At the start of a line this gives column 0.
  TextPos last() const { return {line_, pos_ - line_start_}; }
  void skip_ws();

  bool fail(JsonErrorCategory category, std::string_view message, TextPos pos) {
    error_ = JsonError::at(category, message, pos);
    return false;
  }
  bool syntax(std::string_view message) { return fail(JsonErrorCategory::Syntax, message, here()); }
  bool eof(std::string_view message) { return fail(JsonErrorCategory::Eof, message, last()); }

  // Starts a value: a scalar is finished into `out`; a container is pushed and
  // `opened` set.
  bool begin_value(JsonValue& out, bool& opened);
  bool parse_literal(JsonValue& out);
  bool parse_number(JsonValue& out);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_hex4(std::uint32_t& out);
  bool parse_utf8(std::string& out);
  bool read_key(Frame& frame);
  // After a value was added to the innermost container: reads "," or the
  // closing bracket. Sets `closed` when the container ended (then `out` holds
  // it and it is popped).
  bool after_item(JsonValue& out, bool& closed);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::vector<Frame> stack_;
  std::optional<JsonError> error_;
};

// Lines are counted only here. That suffices because a raw line feed inside a string is refused as
// a control character.
void Parser::skip_ws() {
  while (!at_end()) {
    const char c = peek();
    if (c == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++pos_;
  }
}

JsonResult<JsonValue> Parser::run() {
  skip_ws();
  JsonValue value;
  for (;;) {
    bool opened = false;
    if (!begin_value(value, opened)) return std::move(*error_);
    if (opened) {
      // An empty container closes at once; otherwise its first item follows.
      skip_ws();
      Frame& top = stack_.back();
      const char close = top.value.is_array() ? ']' : '}';
      if (at_end() && top.value.is_array()) {
        eof("EOF while parsing a list");
        return std::move(*error_);
      }
      if (at_end() || peek() != close) {
        if (!top.value.is_array() && !read_key(top)) return std::move(*error_);
        skip_ws();
        continue;
      }
      top.value.end = here();
      ++pos_;
      value = std::move(top.value);
      stack_.pop_back();
    }
    // Starts true so that a scalar or an empty container joins its parent too. With [[1]], the 1
    // joins the inner array, whose bracket makes that array the new value; the next round adds it
    // to the outer array, which closes and leaves the stack empty.
    bool closed = true;
    while (closed && !stack_.empty()) {
      Frame& top = stack_.back();
      if (top.value.is_array()) {
        top.value.items.push_back(std::move(value));
      } else {
        top.value.members.push_back({std::move(top.key), top.key_pos, std::move(value)});
      }
      if (!after_item(value, closed)) return std::move(*error_);
    }
    if (stack_.empty()) break;
    skip_ws();
  }
  skip_ws();
  if (!at_end()) {
    syntax("trailing characters");
    return std::move(*error_);
  }
  return value;
}

bool Parser::after_item(JsonValue& out, bool& closed) {
  skip_ws();
  Frame& top = stack_.back();
  const bool array = top.value.is_array();
  if (at_end()) return eof(array ? "EOF while parsing a list" : "EOF while parsing an object");
  const char c = peek();
  if (c == (array ? ']' : '}')) {
    top.value.end = here();
    ++pos_;
    // `top` refers into the stack, so the value has to be moved out before pop_back destroys the
    // frame.
    out = std::move(top.value);
    stack_.pop_back();
    closed = true;
    return true;
  }
  if (c != ',') return syntax(array ? "expected `,` or `]`" : "expected `,` or `}`");
  ++pos_;
  skip_ws();
  // Caught here for its own message: a bracket after the comma would otherwise be reported as a
  // missing value or, in an object, as a bad key.
  if (!at_end() && peek() == (array ? ']' : '}')) return syntax("trailing comma");
  closed = false;
  return array || read_key(top);
}

bool Parser::read_key(Frame& frame) {
  if (at_end()) return eof("EOF while parsing an object");
  if (peek() != '"') return syntax("key must be a string");
  frame.key_pos = here();
  // The last key was moved into its member, which leaves unspecified content behind, and
  // parse_string appends to what it is given.
  frame.key.clear();
  if (!parse_string(frame.key)) return false;
  skip_ws();
  if (at_end()) return eof("EOF while parsing an object");
  if (peek() != ':') return syntax("expected `:`");
  ++pos_;
  skip_ws();
  return true;
}

bool Parser::begin_value(JsonValue& out, bool& opened) {
  if (at_end()) return eof("EOF while parsing a value");
  // run passes the same object for every value, so text, numbers and type left from the previous
  // one must be cleared.
  out = JsonValue{};
  out.start = here();
  const char c = peek();
  if (c == '[' || c == '{') {
    // Tested before the push, so 127 containers may be open and the 128th bracket is refused, with
    // the cursor still on it for the error position.
    if (stack_.size() >= kMaxJsonDepth) return syntax("recursion limit exceeded");
    out.type = c == '[' ? JsonType::Array : JsonType::Object;
    ++pos_;
    stack_.push_back({std::move(out), {}, {}});
    opened = true;
    return true;
  }
  bool done = false;
  if (c == '"') {
    out.type = JsonType::String;
    done = parse_string(out.text);
  } else if (c == '-' || is_digit(c)) {
    done = parse_number(out);
  } else if (c == 't' || c == 'f' || c == 'n') {
    done = parse_literal(out);
  } else {
    return syntax("expected value");
  }
  out.end = last();
  return done;
}

bool Parser::parse_literal(JsonValue& out) {
  static constexpr std::pair<std::string_view, JsonType> kLiterals[] = {
      {"true", JsonType::Bool}, {"false", JsonType::Bool}, {"null", JsonType::Null}};
  for (const auto& [word, type] : kLiterals) {
    // The three first letters differ, so at most one word is tried and a mismatch within it is
    // final: "trve" fails at its third byte.
    if (word.front() != peek()) continue;
    ++pos_;
    for (std::size_t i = 1; i < word.size(); ++i, ++pos_) {
      if (at_end()) return eof("EOF while parsing a value");
      if (peek() != word[i]) return syntax("expected ident");
    }
    out.type = type;
    out.boolean = word == "true";
    return true;
  }
  return syntax("expected value");
}

bool Parser::parse_number(JsonValue& out) {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  if (at_end()) return eof("EOF while parsing a value");
  // A leading zero must stand alone: 01 is refused at the 1, while 0, 0.5 and 0e1 go on.
  if (peek() == '0') {
    ++pos_;
    if (!at_end() && is_digit(peek())) return syntax("invalid number");
  } else if (is_digit(peek())) {
    while (!at_end() && is_digit(peek())) ++pos_;
  } else {
    return syntax("invalid number");
  }
  const std::size_t int_end = pos_;
  bool is_float = false;
  auto digits = [&]() {
    if (at_end()) return eof("EOF while parsing a value");
    if (!is_digit(peek())) return syntax("invalid number");
    while (!at_end() && is_digit(peek())) ++pos_;
    return true;
  };
  if (!at_end() && peek() == '.') {
    ++pos_;
    is_float = true;
    if (!digits()) return false;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++pos_;
    is_float = true;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (!digits()) return false;
  }
  const std::string_view number = text_.substr(start, pos_ - start);
  if (!is_float) {
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(text_.data() + start + (negative ? 1 : 0),
                                     text_.data() + int_end, magnitude);
    // -9223372036854775808 has exactly this magnitude and stays an integer; -9223372036854775809
    // is read as a Float.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // 18446744073709551615 still fits; one more overflows, leaves an error in `res` and falls
    // through to Float.
    if (res.ec == std::errc{} && !negative) {
      out.type = JsonType::Unsigned;
      out.unsigned_value = magnitude;
      return true;
    }
    // -0 has no integer form of its own: it is the float negative zero.
    if (res.ec == std::errc{} && magnitude != 0 && magnitude <= kMinMagnitude) {
      out.type = JsonType::Negative;
      // Modulo 2^64, so a magnitude of 2^63 gives the smallest 64-bit integer.
      out.negative_value = static_cast<std::int64_t>(0 - magnitude);
      return true;
    }
  }
  out.type = JsonType::Float;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), out.float_value);
  // from_chars gives this one code for overflow and underflow alike and leaves float_value
  // unchanged, so the number's text has to tell them apart.
  if (res.ec == std::errc::result_out_of_range) {
    if (!corvel::is_float_underflow(number))
      return fail(JsonErrorCategory::Syntax, "number out of range", last());
    out.float_value = parse_tiny_float(std::string(number));
  }
  return true;
}

bool Parser::parse_string(std::string& out) {
  ++pos_;  // the opening quote
  for (;;) {
    const std::size_t run = pos_;
    while (!at_end()) {
      // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
      // for control characters below 0x20.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    out.append(text_.substr(run, pos_ - run));
    if (at_end()) return eof("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(peek());
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!parse_escape(out)) return false;
    } else if (c < 0x20) {
      return syntax("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (!parse_utf8(out)) {
      return false;
    }
  }
}

bool Parser::parse_escape(std::string& out) {
  ++pos_;
  if (at_end()) return eof("EOF while parsing a string");
  // Paired by index: kFrom holds the character after the backslash, kTo the byte it stands for, so
  // both need the same length and order.
  static constexpr std::string_view kFrom = "\"\\/bfnrt";
  static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
  const char c = peek();
  if (const std::size_t i = kFrom.find(c); i != std::string_view::npos) {
    out += kTo[i];
    ++pos_;
    return true;
  }
  if (c != 'u') return syntax("invalid escape");
  ++pos_;
  std::uint32_t code = 0;
  if (!parse_hex4(code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) {
    return fail(JsonErrorCategory::Syntax, "lone trailing surrogate in hex escape", last());
  }
  if (code >= 0xD800 && code <= 0xDBFF) {
    // A leading surrogate counts only with a second escape right behind it. pos_ is at most the
    // text's size, so substr cannot throw; near the end it gives a shorter view that fails the
    // comparison.
    if (text_.substr(pos_, 2) != "\\u") {
      // A text that stops here, or right after the next backslash, may only be cut short, so it is
      // reported as an early end.
      if (at_end() || (peek() == '\\' && pos_ + 1 == text_.size())) {
        return eof("EOF while parsing a string");
      }
      return fail(JsonErrorCategory::Syntax, "lone leading surrogate in hex escape", last());
    }
    pos_ += 2;
    std::uint32_t low = 0;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail(JsonErrorCategory::Syntax, "lone leading surrogate in hex escape", last());
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  corvel::append_utf8(code, out);
  return true;
}

// Shifts digits into `out`, which callers must set to 0 first; four digits give at most 0xFFFF, so
// nothing overflows.
bool Parser::parse_hex4(std::uint32_t& out) {
  for (int i = 0; i < 4; ++i, ++pos_) {
    if (at_end()) return eof("EOF while parsing a string");
    const char c = peek();
    std::uint32_t digit = 0;
    if (is_digit(c)) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return syntax("invalid escape");
    }
    out = out * 16 + digit;
  }
  return true;
}

// Copies one multi-byte UTF-8 character, refusing malformed, overlong and
// surrogate encodings. The error stands where the reading stopped: at a bad
// first byte, at the end of the text, at a byte that continues nothing, or
// after a sequence whose value is no character.
bool Parser::parse_utf8(std::string& out) {
  const corvel::Utf8Char c = corvel::read_utf8(text_, pos_);
  switch (c.fault) {
    case corvel::Utf8Fault::None:
      out.append(text_.substr(pos_, c.length));
      pos_ += c.length;
      return true;
    case corvel::Utf8Fault::BadLead:
      return syntax("invalid unicode code point");
    case corvel::Utf8Fault::Truncated:
      pos_ += c.length;
      return eof("EOF while parsing a string");
    case corvel::Utf8Fault::NotContinuation:
      pos_ += c.length;
      return syntax("invalid unicode code point");
    case corvel::Utf8Fault::BadValue:
      pos_ += c.length;
      return fail(JsonErrorCategory::Syntax, "invalid unicode code point", last());
  }
  return syntax("invalid unicode code point");
}

}  // namespace

JsonResult<JsonValue> parse_json(std::string_view text) { return Parser(text).run(); }

JsonResult<std::string> read_json_text(corvel::ByteSource& source, std::size_t max_bytes) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string text;
  for (;;) {
    const std::size_t old = text.size();
    // Grows by a whole chunk, then shrinks to what arrived, so short reads are fine and only a
    // read of zero bytes ends the loop.
    text.resize(old + kChunk);
    auto got = source.read(std::span<char>(text.data() + old, kChunk));
    if (!got) return JsonError::io(std::move(got).error());
    text.resize(old + *got);
    if (*got == 0) return text;
    // Checked after each read, so the buffer passes the limit by at most one chunk before the
    // refusal; a text of exactly max_bytes is accepted.
    if (text.size() > max_bytes) {
      return JsonError::io(corvel::Error::io(
          corvel::ErrorKind::InvalidData,
          "the JSON text is larger than " + std::to_string(max_bytes) + " bytes"));
    }
  }
}

}  // namespace ops
