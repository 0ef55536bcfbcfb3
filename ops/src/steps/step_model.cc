/*
 * Turns a JSON value into an OpValues and back. read_step finds the "kind" name, uses its index to
 * pick a reader from kKindReaders, and passes any fault in the record through naming_step. That
 * index serves the name list, StepKind and the variant alike, so the three must keep the same
 * order. When an IgnoredKeys is given, deserialize brackets the read with begin_step and end_step,
 * and the kind's name is stored in it before the record is read.
 */
#include "steps/step_model.h"

#include <algorithm>
#include <span>
#include <utility>

#include "steps/step_error.h"
#include "text/quoted_text.h"

namespace ops {
namespace {

// A misspelt required key is reported as missing under its right name;
// the step's unknown keys beside it show the misspelling. A few are named.
constexpr std::size_t kUnknownKeysNamed = 5;

// Adds context to an error that already exists and leaves it alone when every key is known. The
// caller has taken "kind" out of `members`, so it is not listed.
template <Record R>
void name_unknown_keys(JsonError& error, const MemberList& members) {
  std::vector<const std::string*> unknown;
  for (const JsonMember* m : members) {
    if (!knows_key<R>(m->key)) unknown.push_back(&m->key);
  }
  if (unknown.empty()) return;
  std::string text = unknown.size() == 1 ? "the step has an unknown key "
                                         : "the step has unknown keys ";
  const std::size_t named = std::min(unknown.size(), kUnknownKeysNamed);
  for (std::size_t i = 0; i < named; ++i) {
    // The word "and" goes before the last key only if all are named. Two keys give "a" and "b";
    // seven give five separated by commas, then " and 2 more".
    if (i > 0) text += i + 1 == named && named == unknown.size() ? " and " : ", ";
    text += corvel::quote_text(*unknown[i], "\"", "\"");
  }
  if (named < unknown.size()) text += " and " + std::to_string(unknown.size() - named) + " more";
  error.add_context(std::move(text));
}

// Only one of `members` and `values` carries data, as array_form tells; the caller passes the
// other empty.
template <std::size_t I>
JsonResult<OpValues> read_kind(const MemberList& members, std::span<const JsonValue> values,
                               bool array_form, const ReadCtx& ctx) {
  using Record = std::variant_alternative_t<I, StepParams>;
  Record record{};
  auto s = array_form ? read_record(values, record, ctx) : read_record(members, record, ctx);
  if (!s) {
    JsonError error = std::move(s).error();
    // The array form has no keys, so there is no misspelling to show.
    if (!array_form && error.is_missing_key()) name_unknown_keys<Record>(error, members);
    return error;
  }
  // Built by index because ImposeValues and NoValues occur more than once in the variant, and the
  // type alone would not say which kind is meant.
  return OpValues{StepParams(std::in_place_index<I>, std::move(record))};
}

using KindReader = JsonResult<OpValues> (*)(const MemberList&, std::span<const JsonValue>, bool,
                                            const ReadCtx&);

template <std::size_t... I>
constexpr std::array<KindReader, sizeof...(I)> make_kind_readers(std::index_sequence<I...>) {
  return {&read_kind<I>...};
}

// One reader for each alternative, which lets a kind known only at run time select a template
// instance. An index from read_kind_name fits, as there are as many names as alternatives.
constexpr auto kKindReaders =
    make_kind_readers(std::make_index_sequence<std::variant_size_v<StepParams>>{});

// Takes only the exact name, not a number as the tag of a nudge action may be. Faults are placed
// at the start of the tag itself.
JsonResult<std::size_t> read_kind_name(const JsonValue& v) {
  const ReadCtx at{v.start};
  if (!v.is_string()) return invalid_type(v, "variant identifier", at);
  for (std::size_t i = 0; i < kStepKindNames.size(); ++i) {
    if (kStepKindNames[i] == v.text) return i;
  }
  std::string names;
  for (const std::string_view name : kStepKindNames) {
    names += names.empty() ? "`" : ", `";
    names += name;
    names += '`';
  }
  return data_error("unknown variant " + corvel::quote_text(v.text, "`", "`") + ", expected one of " + names,
                    at);
}

JsonResult<OpValues> read_step(const JsonValue& value, IgnoredKeys* ignored);

}  // namespace

// Unknown members are ignored, but an array form has no place for values.
std::span<const Field<NoValues>> FieldTable<NoValues>::fields() { return {}; }

// An empty path still comes back as a value; nullopt means that the kind has no second file.
std::optional<std::string> OpValues::extra_file_path() const {
  if (const auto* overlay = get_if<StepKind::Overlay>()) return overlay->file_path;
  if (const auto* insert = get_if<StepKind::InsertPages>()) return insert->file_path;
  return std::nullopt;
}

JsonResult<OpValues> OpValues::deserialize(const JsonValue& value, IgnoredKeys* ignored) {
  if (ignored == nullptr) return read_step(value, nullptr);
  ignored->begin_step();
  auto step = read_step(value, ignored);
  // Reached after a failed read too, since faults come back as results, so begin_step and end_step
  // stay paired.
  ignored->end_step();
  return step;
}

namespace {

// A fault in a step's record names the step: "step 2 (Booklet)", or the
// kind alone when the step's place is not known.
JsonResult<OpValues> naming_step(JsonResult<OpValues> read, std::size_t kind,
                                 const IgnoredKeys* ignored) {
  if (read) return read;
  JsonError error = std::move(read).error();
  // Errors of other categories pass through without a step name.
  if (error.category() != JsonErrorCategory::Data) return error;
  const auto step_kind = static_cast<StepKind>(kind);
  // ignored->step counts from 1, with 0 for not known, while step_label expects a count from 0.
  // Step 2 is passed as 1 and printed as 2 again.
  error.prefix_place(ignored != nullptr && ignored->step > 0
                         ? step_label(ignored->step - 1, step_kind)
                         : std::string(kStepKindNames[kind]) + " step");
  return error;
}

JsonResult<OpValues> read_step(const JsonValue& value, IgnoredKeys* ignored) {
  // Faults of a step's record are reported at the end of the step.
  const ReadCtx ctx{value.end, false, ignored, true};
  const auto named = [ignored](std::size_t kind) {
    if (ignored != nullptr) ignored->kind = kStepKindNames[kind];
  };
  if (value.is_array()) {
    if (value.items.empty()) return data_error("missing field `kind`", ctx);
    auto kind = read_kind_name(value.items.front());
    if (!kind) return std::move(kind).error();
    const auto values = std::span<const JsonValue>(value.items).subspan(1);
    named(*kind);
    return naming_step(kKindReaders[*kind]({}, values, true, ctx), *kind, ignored);
  }
  if (!value.is_object()) {
    return invalid_type(value, "internally tagged enum OpValues", ReadCtx{value.start});
  }
  std::optional<std::size_t> kind;
  // Filled before any record is read, because "kind" may follow the parameters it governs.
  MemberList rest;
  for (const JsonMember& m : value.members) {
    if (m.key != "kind") {
      rest.push_back(&m);
      continue;
    }
    if (kind) return data_error("duplicate field `kind`", ReadCtx{m.key_pos});
    auto read = read_kind_name(m.value);
    if (!read) return std::move(read).error();
    kind = *read;
  }
  if (!kind) return data_error("missing field `kind`", ctx);
  named(*kind);
  return naming_step(kKindReaders[*kind](rest, {}, false, ctx), *kind, ignored);
}

}  // namespace

// Imposing kinds share one record type, so "kind" is all that tells them apart in the output. A
// kind without parameters writes nothing else.
void OpValues::serialize(JsonWriter& w) const {
  w.begin_object();
  w.key("kind");
  w.string(kind_name());
  std::visit([&w](const auto& record) { write_record(record, w); }, params);
  w.end_object();
}

// Only ctx.ignored is passed on; `out` is replaced once the whole step has been read.
JsonStatus read_value(const JsonValue& v, OpValues& out, const ReadCtx& ctx) {
  auto step = OpValues::deserialize(v, ctx.ignored);
  if (!step) return std::move(step).error();
  out = std::move(*step);
  return json_ok();
}

void write_value(JsonWriter& w, const OpValues& step) { step.serialize(w); }

}  // namespace ops
