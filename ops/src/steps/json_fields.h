#pragma once
// Reading and writing one parameter value by its type, with the messages a
// steps file's author sees ("invalid type: null, expected f64", "invalid
// value: integer `-1`, expected u32", "unknown variant ..."). Overloads are
// picked by the type of the field the value goes into.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "steps/json_error.h"
#include "steps/json_value.h"
#include "steps/json_writer.h"

namespace ops {

// The words naming the numeric types in messages, one per type everywhere.
inline constexpr std::string_view kF64Word = "f64";
inline constexpr std::string_view kI32Word = "i32";
inline constexpr std::string_view kU32Word = "u32";
inline constexpr std::string_view kU64Word = "u64";

// The keys a reading skipped because no field claims them (a typo such as
// "sheetPerSaddle" reads as if the key were absent), each with the step it
// stood in, so that they can be reported once the whole file has read.
struct IgnoredKeys {
  struct Entry {
    std::size_t step;  // counted from 1; 0 for the wrapper around the steps
    std::string kind;
    std::string key;
  };
  std::size_t steps_begun = 0;
  std::size_t step = 0;  // the step being read, 0 outside the steps
  std::string kind;      // and its kind
  std::vector<Entry> entries;

  void begin_step() {
    step = ++steps_begun;
    kind.clear();
  }
  void end_step() {
    step = 0;
    kind.clear();
  }
  // "step 2 (Booklet): unknown key `sheetPerSaddle` ignored".
  static std::string describe(const Entry& entry);
};

// Where a reading stands: the position its faults are reported at, the one
// stricter rule that a Calendar step applies to its imposing enumerations,
// where skipped keys are noted (nowhere when null), and whether the keys
// read are a step's own, whose faults name the key.
struct ReadCtx {
  TextPos pos;
  bool unit_only_null = false;
  IgnoredKeys* ignored = nullptr;
  bool step_keys = false;
};

// The place of a fault in the value of a step's key: "key \"center\"", with
// what the key takes when the reader's type word does not say it plainly
// ("key \"chunkSize\" takes a whole number").
void name_key(JsonError& error, std::string_view key);

// Notes `key` as skipped at the reading's current step.
void note_ignored_key(const ReadCtx& ctx, const std::string& key);

JsonError data_error(std::string_view message, const ReadCtx& ctx);
JsonError invalid_type(const JsonValue& found, std::string_view expected, const ReadCtx& ctx);
// "invalid length 3, expected 2 elements in sequence" (with "1 element").
JsonError too_long(std::size_t given, std::size_t wanted, const ReadCtx& ctx);
// "invalid length 1, expected struct RotateValues with 2 elements".
JsonError too_short(std::size_t at, std::string_view what, std::size_t wanted, const ReadCtx& ctx);

JsonStatus read_value(const JsonValue& v, double& out, const ReadCtx& ctx);
JsonStatus read_value(const JsonValue& v, std::int32_t& out, const ReadCtx& ctx);
JsonStatus read_value(const JsonValue& v, std::uint32_t& out, const ReadCtx& ctx);
JsonStatus read_value(const JsonValue& v, std::uint64_t& out, const ReadCtx& ctx);
JsonStatus read_value(const JsonValue& v, bool& out, const ReadCtx& ctx);
JsonStatus read_value(const JsonValue& v, std::string& out, const ReadCtx& ctx);

// A list: each element read by its own type.
template <class T>
JsonStatus read_value(const JsonValue& v, std::vector<T>& out, const ReadCtx& ctx) {
  if (!v.is_array()) return invalid_type(v, "a sequence", ctx);
  out.clear();
  out.reserve(v.items.size());
  for (const JsonValue& item : v.items) {
    T element{};
    if (auto s = read_value(item, element, ctx); !s) return s;
    out.push_back(std::move(element));
  }
  return json_ok();
}

// null reads as absent; anything else as the inner type.
template <class T>
JsonStatus read_value(const JsonValue& v, std::optional<T>& out, const ReadCtx& ctx) {
  if (v.is_null()) {
    out.reset();
    return json_ok();
  }
  T inner{};
  auto status = read_value(v, inner, ctx);
  if (!status) return status;
  out = std::move(inner);
  return json_ok();
}

// An enumeration's words in value order; specialised beside each enumeration.
template <class E>
struct EnumWords;

template <class E>
concept WordEnum = requires {
  EnumWords<E>::kWords;
};

// Reads a word, or a one-key object holding it, into its index in `words`.
JsonResult<std::size_t> read_enum_index(const JsonValue& v, std::span<const std::string_view> words,
                                        const ReadCtx& ctx);

template <WordEnum E>
JsonStatus read_value(const JsonValue& v, E& out, const ReadCtx& ctx) {
  auto index = read_enum_index(v, EnumWords<E>::kWords, ctx);
  if (!index) return std::move(index).error();
  out = static_cast<E>(*index);
  return json_ok();
}

template <WordEnum E>
std::string_view enum_word(E value) {
  return EnumWords<E>::kWords[static_cast<std::size_t>(value)];
}

void write_value(JsonWriter& w, double v);
void write_value(JsonWriter& w, std::int32_t v);
void write_value(JsonWriter& w, std::uint32_t v);
void write_value(JsonWriter& w, std::uint64_t v);
void write_value(JsonWriter& w, bool v);
void write_value(JsonWriter& w, const std::string& v);

template <class T>
void write_value(JsonWriter& w, const std::vector<T>& items) {
  w.begin_array();
  for (const T& item : items) write_value(w, item);
  w.end_array();
}

template <WordEnum E>
void write_value(JsonWriter& w, E v) {
  w.string(enum_word(v));
}

// A member with its key; an absent optional is left out.
template <class T>
void write_member(JsonWriter& w, std::string_view key, const T& v) {
  w.key(key);
  write_value(w, v);
}
template <class T>
void write_member(JsonWriter& w, std::string_view key, const std::optional<T>& v) {
  if (v) write_member(w, key, *v);
}

}  // namespace ops
