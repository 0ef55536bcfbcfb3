/*
 * Words a parsed value for messages about what was found, choosing by its type and reading only
 * the field that belongs to that type.
 */
#include "steps/json_value.h"

#include "steps/json_number.h"
#include "text/escaped_text.h"
#include "text/quoted_text.h"

namespace ops {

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
      return "string " + corvel::quote_for_message(corvel::quoted_part(value.text)) +
             corvel::length_note(value.text);
    case JsonType::Array:
      return "sequence";
    case JsonType::Object:
      return "map";
  }
  // Reached only when `type` holds none of the enumerators; without a default case, compilers can
  // warn about one left out of the switch.
  return "null";
}

}  // namespace ops
