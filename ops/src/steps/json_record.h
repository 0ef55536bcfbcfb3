#pragma once
// Parameter records described as tables of fields: key, presence and how the
// value is read and written. One set of rules then serves every record: the
// object form (keys in any order, unknown keys skipped, repeats refused,
// required keys checked in declaration order), the array form (values by
// position, defaults for a short tail) and writing back in declaration order.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "steps/json_fields.h"

namespace ops {

enum class Presence : std::uint8_t {
  Required,   // must be given
  Defaulted,  // may be left out; the record's initial value is its default
  Optional,   // may be left out in an object; in the array form its place must be there
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  JsonStatus (*read)(R&, const JsonValue&, const ReadCtx&);
  void (*write)(const R&, std::string_view, JsonWriter&);
};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
};

// The field stored in data member `Member`.
template <auto Member>
Field<typename MemberOf<decltype(Member)>::Class> field(std::string_view key, Presence presence) {
  using R = typename MemberOf<decltype(Member)>::Class;
  return {
      key, presence,
      [](R& r, const JsonValue& v, const ReadCtx& ctx) { return read_value(v, r.*Member, ctx); },
      [](const R& r, std::string_view k, JsonWriter& w) { write_member(w, k, r.*Member); }};
}

using MemberList = std::vector<const JsonMember*>;

// Reads the members that name a field into `out`; the others go to
// `leftover` when given (for records flattened into this one), else are
// skipped. Then reports the first missing required key.
template <class R>
JsonStatus read_object_fields(std::span<const Field<R>> fields, const MemberList& members, R& out,
                              const ReadCtx& ctx, MemberList* leftover = nullptr) {
  std::vector<bool> seen(fields.size(), false);
  for (const JsonMember* m : members) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != m->key) ++i;
    if (i == fields.size()) {
      if (leftover != nullptr) leftover->push_back(m);
      continue;
    }
    if (seen[i]) return data_error("duplicate field `" + m->key + "`", ctx);
    seen[i] = true;
    if (auto s = fields[i].read(out, m->value, ctx); !s) return s;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      return data_error("missing field `" + std::string(fields[i].key) + "`", ctx);
    }
  }
  return json_ok();
}

// Reads values by position. `what` names the record in a too-short message
// ("struct RotateValues").
template <class R>
JsonStatus read_array_fields(std::span<const Field<R>> fields, std::span<const JsonValue> values,
                             R& out, std::string_view what, const ReadCtx& ctx) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < values.size()) {
      if (auto s = fields[i].read(out, values[i], ctx); !s) return s;
    } else if (fields[i].presence != Presence::Defaulted) {
      return too_short(i, what, fields.size(), ctx);
    }
  }
  if (values.size() > fields.size()) return too_long(values.size(), fields.size(), ctx);
  return json_ok();
}

template <class R>
void write_fields(std::span<const Field<R>> fields, const R& record, JsonWriter& w) {
  for (const Field<R>& f : fields) f.write(record, f.key, w);
}

// The members of an object, in text order.
MemberList members_of(const JsonValue& object);

}  // namespace ops
