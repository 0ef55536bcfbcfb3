#include "steps/json_value.h"

#include "steps/json_number.h"
#include "text/quoted_text.h"

namespace ops {
namespace {

// Quotes a text for a message so that it stays on one line.
std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u{";
      if (byte >= 0x10) out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe_found(const JsonValue& value) {
  switch (value.type) {
    case JsonType::Null:
      return "null";
    case JsonType::Bool:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonType::Unsigned:
      return "integer `" + std::to_string(value.unsigned_value) + "`";
    case JsonType::Negative:
      return "integer `" + std::to_string(value.negative_value) + "`";
    case JsonType::Float:
      return "floating point `" + format_plain_float(value.float_value) + "`";
    case JsonType::String:
      return "string " + quote_for_message(corvel::quoted_part(value.text)) +
             corvel::length_note(value.text);
    case JsonType::Array:
      return "sequence";
    case JsonType::Object:
      return "map";
  }
  return "null";
}

}  // namespace ops
