/*
 * Turns one parsed JSON value into a typed field, or into a Data fault placed at the position held
 * in the ReadCtx. The read_value overloads check the value's type first and assign `out` only on
 * success. The integer ones share read_integer, while enumerations go through read_enum_index,
 * which yields an index for its caller to cast. Faults about numbers also carry plain words, which
 * name_key later puts beside the key.
 */
#include "steps/json_fields.h"

#include <limits>

#include "text/quoted_text.h"

namespace ops {
namespace {

// The numeric type words in plain words, for the user who does not read
// "i32".
std::string_view plain_words(std::string_view word) {
  if (word == kF64Word) return "a number";
  if (word == kI32Word) return "a whole number";
  // Reached by the u32 and u64 words, whose ranges both start at 0.
  return "a whole number of 0 or more";
}

// Only a number written without fraction or exponent is an integer: 2.0 is not.
JsonStatus check_integer(const JsonValue& v, std::string_view word, const ReadCtx& ctx) {
  if (v.type == JsonType::Unsigned || v.type == JsonType::Negative) return json_ok();
  return invalid_type(v, word, ctx).wanting(plain_words(word));
}

JsonError out_of_range(const JsonValue& v, std::string_view word, const ReadCtx& ctx) {
  const std::string number = v.type == JsonType::Negative ? std::to_string(v.negative_value)
                                                          : std::to_string(v.unsigned_value);
  return data_error("invalid value: integer `" + number + "`, expected " + std::string(word), ctx)
      .wanting(plain_words(word));
}

// Negative and non-negative numbers sit in separate members, so each is compared with its own
// limit before the cast and no value wraps. Into an int32_t, 2147483647 fits and 2147483648 is
// refused; into a uint32_t, -1 is refused because the signed branch is not compiled in.
template <class Int>
JsonStatus read_integer(const JsonValue& v, Int& out, std::string_view word, const ReadCtx& ctx) {
  if (auto s = check_integer(v, word, ctx); !s) return s;
  if (v.type == JsonType::Negative) {
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (v.negative_value >= std::numeric_limits<Int>::min()) {
        out = static_cast<Int>(v.negative_value);
        return json_ok();
      }
    }
    return out_of_range(v, word, ctx);
  }
  // The limit is widened to 64 unsigned bits so that both sides compare as unsigned; for uint64_t
  // itself the test is never true.
  if (v.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
    return out_of_range(v, word, ctx);
  }
  out = static_cast<Int>(v.unsigned_value);
  return json_ok();
}

std::string join_words(std::span<const std::string_view> words) {
  std::string out;
  if (words.size() == 2) {
    return "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  }
  // Lists of any length but two take this form: three words give "one of `a`, `b`, `c`".
  out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0) out += ", ";
    out += "`" + std::string(words[i]) + "`";
  }
  return out;
}

}  // namespace

std::string IgnoredKeys::describe(const Entry& entry) {
  std::string where = entry.step == 0 ? std::string("steps file")
                                      : "step " + std::to_string(entry.step) + " (" + entry.kind + ")";
  return where + ": unknown key " + corvel::quote_text(entry.key, "`", "`") + " ignored";
}

void note_ignored_key(const ReadCtx& ctx, const std::string& key) {
  if (ctx.ignored == nullptr) return;
  // Step and kind are copied now, since begin_step and end_step overwrite them before the entries
  // are reported.
  ctx.ignored->entries.push_back({ctx.ignored->step, ctx.ignored->kind, key});
}

void name_key(JsonError& error, std::string_view key) {
  std::string place = "key " + corvel::quote_text(key, "\"", "\"");
  // A fault that has passed through leave_record has no wanted() text, so the outer key is named
  // without the needs of an inner one.
  if (!error.wanted().empty()) place += " takes " + error.wanted();
  error.add_context(std::move(place));
}

JsonError data_error(std::string_view message, const ReadCtx& ctx) {
  return JsonError::at(JsonErrorCategory::Data, message, ctx.pos);
}

JsonError invalid_type(const JsonValue& found, std::string_view expected, const ReadCtx& ctx) {
  return data_error(
      "invalid type: " + describe_found(found) + ", expected " + std::string(expected), ctx);
}

JsonError too_long(std::size_t given, std::size_t wanted, const ReadCtx& ctx) {
  return data_error("invalid length " + std::to_string(given) + ", expected " +
                        std::to_string(wanted) + (wanted == 1 ? " element" : " elements") +
                        " in sequence",
                    ctx);
}

JsonError too_short(std::size_t at, std::string_view what, std::size_t wanted, const ReadCtx& ctx) {
  return data_error("invalid length " + std::to_string(at) + ", expected " + std::string(what) +
                        " with " + std::to_string(wanted) +
                        (wanted == 1 ? " element" : " elements"),
                    ctx);
}

JsonStatus read_value(const JsonValue& v, double& out, const ReadCtx& ctx) {
  switch (v.type) {
    case JsonType::Unsigned:
      // Integers are accepted for a float field: 12 reads as 12.0. Beyond 2^53 the cast may round,
      // as 9007199254740993 becomes 9007199254740992.
      out = static_cast<double>(v.unsigned_value);
      return json_ok();
    case JsonType::Negative:
      out = static_cast<double>(v.negative_value);
      return json_ok();
    case JsonType::Float:
      out = v.float_value;
      return json_ok();
    default:
      return invalid_type(v, kF64Word, ctx).wanting(plain_words(kF64Word));
  }
}

JsonStatus read_value(const JsonValue& v, std::int32_t& out, const ReadCtx& ctx) {
  return read_integer(v, out, kI32Word, ctx);
}

JsonStatus read_value(const JsonValue& v, std::uint32_t& out, const ReadCtx& ctx) {
  return read_integer(v, out, kU32Word, ctx);
}

JsonStatus read_value(const JsonValue& v, std::uint64_t& out, const ReadCtx& ctx) {
  return read_integer(v, out, kU64Word, ctx);
}

JsonStatus read_value(const JsonValue& v, bool& out, const ReadCtx& ctx) {
  if (v.type != JsonType::Bool) return invalid_type(v, "a boolean", ctx);
  out = v.boolean;
  return json_ok();
}

JsonStatus read_value(const JsonValue& v, std::string& out, const ReadCtx& ctx) {
  if (!v.is_string()) return invalid_type(v, "a string", ctx);
  out = v.text;
  return json_ok();
}

// Accepts "word", {"word": null} and, unless ctx.unit_only_null is set, {"word": {}}. The index is
// cast straight to the enumeration, so `words` must follow the order of its values, counted from
// 0.
JsonResult<std::size_t> read_enum_index(const JsonValue& v, std::span<const std::string_view> words,
                                        const ReadCtx& ctx) {
  const std::string* word = nullptr;
  const JsonValue* inner = nullptr;
  if (v.is_string()) {
    word = &v.text;
  } else if (v.is_object()) {
    // Guards the front() calls below: an empty object has no member to look at, and two keys would
    // leave the choice open.
    if (v.members.size() != 1) {
      return data_error("invalid value: map, expected map with a single key", ctx);
    }
    word = &v.members.front().key;
    inner = &v.members.front().value;
  } else {
    return invalid_type(v, "string or map", ctx);
  }
  std::size_t index = 0;
  while (index < words.size() && words[index] != *word) ++index;
  if (index == words.size()) {
    return data_error(
        "unknown variant " + corvel::quote_text(*word, "`", "`") + ", expected " + join_words(words),
        ctx);
  }
  // Checked after the word, so {"nonsense": 1} is reported as an unknown variant and not as a
  // wrong inner value.
  if (inner != nullptr && !inner->is_null()) {
    const bool empty_map = inner->is_object() && inner->members.empty();
    if (!empty_map || ctx.unit_only_null) return invalid_type(*inner, "unit", ctx);
  }
  return index;
}

// One overload for each plain type that read_value takes; lists and enumerations are built on
// these in the header.
void write_value(JsonWriter& w, double v) { w.number(v); }
void write_value(JsonWriter& w, std::int32_t v) { w.integer(v); }
void write_value(JsonWriter& w, std::uint32_t v) { w.unsigned_integer(v); }
void write_value(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
void write_value(JsonWriter& w, bool v) { w.boolean(v); }
void write_value(JsonWriter& w, const std::string& v) { w.string(v); }

}  // namespace ops
