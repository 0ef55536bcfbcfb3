#pragma once
// Parameter records described as tables of fields: key, presence and how the
// value is read and written. A record gives its table once, by specialising
// FieldTable; read_record and write_record then serve every record with one
// set of rules: the object form (keys in any order, unknown keys skipped,
// repeats refused, required keys checked in declaration order), the array
// form (values by position, defaults for a short tail) and writing back in
// table order.
//
// A table may also hold a flattened record, whose keys stand among the
// record's own in the same object. Its place in the table is where its keys
// are written; it reads from the keys the own fields leave over, after them.
// A record that flattens another has no array form.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "steps/json_fields.h"

namespace ops {

enum class Presence : std::uint8_t {
  Required,   // must be given
  Defaulted,  // may be left out; the record's initial value is its default
  Optional,   // may be left out in an object; in the array form its place must be there
};

// The short names the field tables use for the presences.
namespace presence {
inline constexpr Presence R = Presence::Required;
inline constexpr Presence D = Presence::Defaulted;
}  // namespace presence

using MemberList = std::vector<const JsonMember*>;

template <class R>
struct Field {
  std::string_view key;  // empty for a flattened record
  Presence presence;
  // An own key: reads its value.
  JsonStatus (*read)(R&, const JsonValue&, const ReadCtx&);
  // A flattened record: reads its keys from `members` and puts the others
  // into `leftover`.
  JsonStatus (*read_flattened)(R&, const MemberList& members, MemberList& leftover, const ReadCtx&);
  // An own key is written under `key`; a flattened record writes its own keys.
  void (*write)(const R&, std::string_view key, JsonWriter&);
  // A flattened record: whether it, or a record it flattens, has `key`.
  bool (*knows)(std::string_view key);

  constexpr bool is_flattened() const { return read_flattened != nullptr; }
};

// The field table of record R, specialised beside each record:
//   template <>
//   struct FieldTable<RotateValues> {
//     static constexpr std::string_view kExpected = "struct RotateValues";
//     static std::span<const Field<RotateValues>> fields();
//   };
// kExpected names the record in messages; fields() lists its keys in
// declaration order, which is the order of the array form and of writing.
template <class R>
struct FieldTable;

template <class R>
concept Record = requires {
  { FieldTable<R>::kExpected } -> std::convertible_to<std::string_view>;
  { FieldTable<R>::fields() } -> std::same_as<std::span<const Field<R>>>;
};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
};

// The field stored in data member `Member`.
template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Class> field(std::string_view key,
                                                                  Presence presence) {
  using R = typename MemberOf<decltype(Member)>::Class;
  return {
      key, presence,
      [](R& r, const JsonValue& v, const ReadCtx& ctx) { return read_value(v, r.*Member, ctx); },
      nullptr,
      [](const R& r, std::string_view k, JsonWriter& w) { write_member(w, k, r.*Member); },
      nullptr};
}

namespace field_detail {
template <Record R>
JsonStatus read_members(const MemberList& members, R& out, const ReadCtx& ctx,
                        MemberList* leftover);
}  // namespace field_detail

template <Record R>
void write_record(const R& record, JsonWriter& w);

// Whether `key` is a key of record R, its own or of a record it flattens.
template <Record R>
bool knows_key(std::string_view key) {
  for (const auto& f : FieldTable<R>::fields()) {
    if (f.is_flattened() ? f.knows(key) : f.key == key) return true;
  }
  return false;
}

// The record stored in data member `Member`, its keys flat in its owner's
// object. With `UnitOnlyNull` its enumerations accept only null as the inner
// value of their object form; the records it flattens in turn do not inherit
// that.
template <auto Member, bool UnitOnlyNull = false>
constexpr Field<typename MemberOf<decltype(Member)>::Class> flatten() {
  using R = typename MemberOf<decltype(Member)>::Class;
  return {{},
          Presence::Required,
          nullptr,
          [](R& r, const MemberList& members, MemberList& leftover, const ReadCtx& ctx) {
            const ReadCtx sub{ctx.pos, UnitOnlyNull, ctx.ignored, ctx.step_keys};
            return field_detail::read_members(members, r.*Member, sub, &leftover);
          },
          [](const R& r, std::string_view, JsonWriter& w) { write_record(r.*Member, w); },
          [](std::string_view key) {
            return knows_key<std::remove_cvref_t<decltype(std::declval<R&>().*Member)>>(key);
          }};
}

namespace field_detail {

template <class R>
bool has_flattened(std::span<const Field<R>> fields) {
  for (const Field<R>& f : fields) {
    if (f.is_flattened()) return true;
  }
  return false;
}

// Reads the value of an own key; a fault in a step's own key names the key.
template <class R>
JsonStatus read_field(const Field<R>& f, R& out, const JsonValue& v, const ReadCtx& ctx) {
  JsonStatus status = f.read(out, v, ctx);
  if (!status && ctx.step_keys) name_key(status.error(), f.key);
  return status;
}

// Reads the members that name an own field into `out`, then reports the first
// missing required key, then lets each flattened record take its keys from
// what is left. Members no field takes go to `leftover` when given (for a
// record that is itself flattened), else are skipped.
template <Record R>
JsonStatus read_members(const MemberList& members, R& out, const ReadCtx& ctx,
                        MemberList* leftover) {
  const std::span<const Field<R>> fields = FieldTable<R>::fields();
  const bool flattens = has_flattened(fields);
  MemberList rest;
  std::vector<bool> seen(fields.size(), false);
  for (const JsonMember* m : members) {
    std::size_t i = 0;
    while (i < fields.size() && (fields[i].is_flattened() || fields[i].key != m->key)) ++i;
    if (i == fields.size()) {
      if (flattens || leftover != nullptr) {
        rest.push_back(m);
      } else {
        note_ignored_key(ctx, m->key);
      }
      continue;
    }
    if (seen[i]) return data_error("duplicate field `" + m->key + "`", ctx);
    seen[i] = true;
    if (auto s = read_field(fields[i], out, m->value, ctx); !s) return s;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].is_flattened() && fields[i].presence == Presence::Required) {
      return data_error("missing field `" + std::string(fields[i].key) + "`", ctx).missing_key();
    }
  }
  for (const Field<R>& f : fields) {
    if (!f.is_flattened()) continue;
    MemberList next;
    if (auto s = f.read_flattened(out, rest, next, ctx); !s) return s;
    rest = std::move(next);
  }
  if (leftover != nullptr) {
    *leftover = std::move(rest);
  } else {
    for (const JsonMember* m : rest) note_ignored_key(ctx, m->key);
  }
  return json_ok();
}

}  // namespace field_detail

// The object form: the members of the record's object (for a step, its
// members other than "kind").
template <Record R>
JsonStatus read_record(const MemberList& members, R& out, const ReadCtx& ctx) {
  return field_detail::read_members(members, out, ctx, nullptr);
}

// The array form: the values by position (for a step, those after the kind).
template <Record R>
JsonStatus read_record(std::span<const JsonValue> values, R& out, const ReadCtx& ctx) {
  const std::span<const Field<R>> fields = FieldTable<R>::fields();
  const std::string_view what = FieldTable<R>::kExpected;
  if (field_detail::has_flattened(fields)) {
    return data_error("invalid type: sequence, expected " + std::string(what), ctx);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < values.size()) {
      if (auto s = field_detail::read_field(fields[i], out, values[i], ctx); !s) return s;
    } else if (fields[i].presence != Presence::Defaulted) {
      return too_short(i, what, fields.size(), ctx);
    }
  }
  if (values.size() > fields.size()) return too_long(values.size(), fields.size(), ctx);
  return json_ok();
}

// Every key of the record in table order, as members of the open object.
template <Record R>
void write_record(const R& record, JsonWriter& w) {
  for (const Field<R>& f : FieldTable<R>::fields()) f.write(record, f.key, w);
}

// The members of an object, in text order.
MemberList members_of(const JsonValue& object);

// A record held as a value (the wrapper, an element of a list): read from an
// object or an array, anything else refused with the record's name; written
// as an object.
template <Record R>
JsonStatus read_value(const JsonValue& v, R& out, const ReadCtx& ctx) {
  // The keys inside are not the step's own, and the key that holds the
  // record takes the record, not the type of a value within.
  ReadCtx inner = ctx;
  inner.step_keys = false;
  JsonStatus status = v.is_object()  ? read_record(members_of(v), out, inner)
                      : v.is_array() ? read_record(std::span<const JsonValue>(v.items), out, inner)
                                     : JsonStatus(invalid_type(v, FieldTable<R>::kExpected, ctx));
  if (!status) status.error().leave_record();
  return status;
}

template <Record R>
void write_value(JsonWriter& w, const R& record) {
  w.begin_object();
  write_record(record, w);
  w.end_object();
}

}  // namespace ops
