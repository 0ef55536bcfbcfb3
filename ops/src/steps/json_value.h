#pragma once
// A parsed JSON text held whole, so that its syntax is known to be sound
// before any of it is interpreted. Objects keep every member in text order,
// repeated keys included: the readers above decide what a repeat means.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "steps/json_error.h"

namespace ops {

enum class JsonType : std::uint8_t {
  Null,
  Bool,
  Unsigned,  // an integer without fraction or exponent, 0 and up
  Negative,  // an integer without fraction or exponent, below 0
  Float,     // a number with a fraction or an exponent, or an integer too large for 64 bits
  String,
  Array,
  Object,
};

struct JsonMember;

struct JsonValue {
  JsonType type = JsonType::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
  std::string text;  // the String's content, UTF-8
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
  TextPos start;  // the value's first byte
  TextPos end;    // the value's last byte

  bool is_null() const { return type == JsonType::Null; }
  bool is_string() const { return type == JsonType::String; }
  bool is_array() const { return type == JsonType::Array; }
  bool is_object() const { return type == JsonType::Object; }
};

struct JsonMember {
  std::string key;
  TextPos key_pos;
  JsonValue value;
};

// What a value is, as the readers' messages name it: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe_found(const JsonValue& value);

}  // namespace ops
