/*
 * Builds indented JSON by appending to one buffer, while a stack of open containers decides on
 * commas and line breaks. Every value, scalar or container, goes through before_value, which
 * separates array elements. In an object key does that work instead, so each member needs a key
 * call before its value.
 */
#include "steps/json_writer.h"

#include <cmath>

#include "steps/json_number.h"
#include "text/escaped_text.h"

namespace ops {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    if (const std::string_view escape = corvel::backslash_escape(c); !escape.empty()) {
      out += escape;
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

void JsonWriter::new_line() {
  out_ += '\n';
  for (std::size_t i = 0; i < levels_.size(); ++i) out_ += indent_;
}

void JsonWriter::before_value() {
  // At the top level nothing separates values, and in an object the value continues the line that
  // key began.
  if (levels_.empty() || !levels_.back().is_array) return;
  if (levels_.back().has_items) out_ += ',';
  levels_.back().has_items = true;
  new_line();
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  levels_.push_back({bracket == '[', false});
}

void JsonWriter::close(char bracket) {
  if (levels_.empty()) return;
  const bool had_items = levels_.back().has_items;
  // Popped before the new line, so that the bracket is indented like the line that opened it. An
  // empty container gets no new line and stays "[]" or "{}".
  levels_.pop_back();
  if (had_items) new_line();
  out_ += bracket;
}

void JsonWriter::key(std::string_view name) {
  if (levels_.empty()) return;
  if (levels_.back().has_items) out_ += ',';
  levels_.back().has_items = true;
  new_line();
  append_json_string(out_, name);
  out_ += ": ";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::number(double value) {
  before_value();
  if (std::isfinite(value)) {
    out_ += format_steps_float(value);
    return;
  }
  // No JSON number stands for NaN or the infinities; null keeps the text
  // well-formed (it does not read back into a number key).
  out_ += "null";
}

void JsonWriter::number_f32(float value) {
  before_value();
  out_ += std::isfinite(value) ? format_manifest_float(value) : "null";
}

void JsonWriter::string(std::string_view value) {
  before_value();
  append_json_string(out_, value);
}

}  // namespace ops
