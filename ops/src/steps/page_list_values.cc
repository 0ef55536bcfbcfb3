/*
 * Supplies the field tables of the page-list and geometry records, and reads and writes the tagged
 * NudgeAction variant by hand. Reading first settles the tag as an index, 0 for rotate and 1 for
 * translate, and then passes what is left, object members or array values, to read_record for the
 * chosen alternative. Writing produces the object form with a word as tag, whichever form was
 * read.
 */
#include "steps/page_list_values.h"

#include <array>

#include "text/quoted_text.h"

namespace ops {
namespace {

using presence::D;
using presence::R;

// The position of a word is its number in JSON. A further tag also needs a branch in
// read_action_body and in write_value, and both error texts below spell out the present two.
constexpr std::array<std::string_view, 2> kActionTags{"rotate", "translate"};

// The tag of a nudge action: its word, or its number.
JsonResult<std::size_t> read_action_tag(const JsonValue& v, const ReadCtx& ctx) {
  // The match is exact, so "Rotate" with a capital is an unknown variant.
  if (v.is_string()) {
    for (std::size_t i = 0; i < kActionTags.size(); ++i) {
      if (v.text == kActionTags[i]) return i;
    }
    return data_error("unknown variant " + corvel::quote_text(v.text, "`", "`") +
                          ", expected `rotate` or `translate`",
                      ctx);
  }
  // A number that the parser did not class as Unsigned is a type error, not an index out of range.
  if (v.type != JsonType::Unsigned) return invalid_type(v, "variant identifier", ctx);
  // Checked before the cast, so narrowing to size_t cannot turn a huge number into a valid index.
  // 0 and 1 pass, 2 is refused.
  if (v.unsigned_value >= kActionTags.size()) {
    return data_error("invalid value: integer `" + std::to_string(v.unsigned_value) +
                          "`, expected variant index 0 <= i < 2",
                      ctx);
  }
  return static_cast<std::size_t>(v.unsigned_value);
}

// One alternative of a nudge action, from the members left beside "kind" or
// from the array values after the tag.
template <class Alternative, class Body>
JsonStatus read_action_as(const Body& body, NudgeAction& out, const ReadCtx& ctx) {
  // Read into a local first, so `out` keeps its old value when the record fails.
  Alternative action;
  if (auto s = read_record(body, action, ctx); !s) return s;
  out = action;
  return json_ok();
}

// Body is a MemberList for the object form and a span of values for the array form. Any tag but 0
// means translate, which holds because read_action_tag returns just 0 or 1.
template <class Body>
JsonStatus read_action_body(std::size_t tag, const Body& body, NudgeAction& out,
                            const ReadCtx& ctx) {
  if (tag == 0) return read_action_as<NudgeRotate>(body, out, ctx);
  return read_action_as<NudgeTranslate>(body, out, ctx);
}

}  // namespace

std::span<const Field<NudgeRotate>> FieldTable<NudgeRotate>::fields() {
  static constexpr std::array fields{field<&NudgeRotate::degrees>("degrees", R)};
  return fields;
}

std::span<const Field<NudgeTranslate>> FieldTable<NudgeTranslate>::fields() {
  static constexpr std::array fields{
      field<&NudgeTranslate::x>("x", R),
      field<&NudgeTranslate::y>("y", R),
  };
  return fields;
}

// The "action" member is a variant, not a table record, so it depends on the NudgeAction overloads
// of read_value and write_value below.
std::span<const Field<Nudge>> FieldTable<Nudge>::fields() {
  static constexpr std::array fields{
      field<&Nudge::action>("action", R),
      field<&Nudge::page_range>("pageRange", R),
  };
  return fields;
}

std::span<const Field<ResizeValues>> FieldTable<ResizeValues>::fields() {
  using V = ResizeValues;
  static constexpr std::array fields{
      field<&V::paper_width>("paperWidth", R),
      field<&V::paper_height>("paperHeight", R),
      field<&V::preserve_aspect_ratio>("preserveAspectRatio", R),
      field<&V::page_range>("pageRange", R),
      field<&V::bleeds>("bleeds", D),
  };
  return fields;
}

std::span<const Field<RotateValues>> FieldTable<RotateValues>::fields() {
  using V = RotateValues;
  static constexpr std::array fields{
      field<&V::degrees>("degrees", R),
      field<&V::page_range>("pageRange", R),
  };
  return fields;
}

std::span<const Field<CropValues>> FieldTable<CropValues>::fields() {
  using V = CropValues;
  static constexpr std::array fields{
      field<&V::top>("top", R),
      field<&V::left>("left", R),
      field<&V::bottom>("bottom", R),
      field<&V::right>("right", R),
      field<&V::page_range>("pageRange", R),
  };
  return fields;
}

// A table with a single entry still gives the record an object form with a named key.
std::span<const Field<ShuffleValues>> FieldTable<ShuffleValues>::fields() {
  static constexpr std::array fields{field<&ShuffleValues::page_range>("pageRange", R)};
  return fields;
}

std::span<const Field<FlipValues>> FieldTable<FlipValues>::fields() {
  static constexpr std::array fields{field<&FlipValues::page_range>("pageRange", R)};
  return fields;
}

std::span<const Field<SplitValues>> FieldTable<SplitValues>::fields() {
  static constexpr std::array fields{field<&SplitValues::chunk_size>("chunkSize", R)};
  return fields;
}

std::span<const Field<InsertPagesValues>> FieldTable<InsertPagesValues>::fields() {
  using V = InsertPagesValues;
  static constexpr std::array fields{
      field<&V::file_path>("filePath", R),
      field<&V::insert_before_page>("insertBeforePage", R),
      field<&V::repeat>("repeat", D),
      field<&V::repeat_page_num>("repeatPageNum", D),
  };
  return fields;
}

std::span<const Field<NudgeValues>> FieldTable<NudgeValues>::fields() {
  static constexpr std::array fields{field<&NudgeValues::nudges>("nudges", R)};
  return fields;
}

// Takes both forms to the same body reader. ["rotate", 90] gives tag 0 and the body [90]; {"x": 1,
// "kind": "translate", "y": 2} gives tag 1 and the members x and y.
JsonStatus read_value(const JsonValue& v, NudgeAction& out, const ReadCtx& ctx) {
  if (v.is_array()) {
    // Keeps front() and subspan(1) below from running on an empty array.
    if (v.items.empty()) return data_error("missing field `kind`", ctx);
    auto tag = read_action_tag(v.items.front(), ctx);
    if (!tag) return std::move(tag).error();
    return read_action_body(*tag, std::span<const JsonValue>(v.items).subspan(1), out, ctx);
  }
  if (!v.is_object()) return invalid_type(v, "internally tagged enum NudgeAction", ctx);
  std::optional<std::size_t> tag;
  // Holds pointers into v.members, not copies, so it is good only while `v` lives. The members are
  // collected first because "kind" may stand anywhere, and until it is found their record type is
  // unknown.
  MemberList rest;
  for (const JsonMember& m : v.members) {
    if (m.key != "kind") {
      rest.push_back(&m);
      continue;
    }
    // A second "kind" is refused even when it repeats the same value.
    if (tag) return data_error("duplicate field `kind`", ctx);
    auto read = read_action_tag(m.value, ctx);
    if (!read) return std::move(read).error();
    tag = *read;
  }
  if (!tag) return data_error("missing field `kind`", ctx);
  return read_action_body(*tag, rest, out, ctx);
}

// An action read with the number 1 as its tag is written back as "translate". The record's members
// go into the object opened here, beside "kind", not into a nested one.
void write_value(JsonWriter& w, const NudgeAction& action) {
  w.begin_object();
  if (const auto* rotate = std::get_if<NudgeRotate>(&action)) {
    write_member(w, "kind", std::string("rotate"));
    write_record(*rotate, w);
  } else {
    write_member(w, "kind", std::string("translate"));
    write_record(std::get<NudgeTranslate>(action), w);
  }
  w.end_object();
}

}  // namespace ops
