#pragma once
// A pretty JSON writer: every member and element on its own line, indented by
// a caller-chosen text per level, "key": value with one blank, "[]" and "{}"
// for empty containers, nothing after the last bracket. Hand-written because
// the written-back steps must match byte for byte (key order, float forms).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/result.h"

namespace ops {

class JsonWriter {
 public:
  explicit JsonWriter(std::string indent = "  ") : indent_(std::move(indent)) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // Starts an object member: separator, new line, indent, the key and ": ".
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // NaN and the infinities are written as null.
  void number(double value);
  // A 32-bit float in the manifest's form; NaN and the infinities as null.
  void number_f32(float value);
  void string(std::string_view value);

  const std::string& text() const { return out_; }
  // Hands over the text written so far and goes on with an empty buffer, so
  // that a long document can be passed to its sink piece by piece.
  std::string take_text() { return std::exchange(out_, std::string()); }

 private:
  struct Level {
    bool is_array;
    bool has_items;
  };
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void new_line();

  std::string indent_;
  std::string out_;
  std::vector<Level> levels_;
};

// A JSON string literal of `text`: quotes, backslash and the control
// characters escaped, everything else (the solidus, U+007F, non-ASCII) as is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ops
