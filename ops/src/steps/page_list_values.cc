#include "steps/page_list_values.h"

#include <array>

namespace ops {
namespace {

constexpr auto R = Presence::Required;
constexpr auto D = Presence::Defaulted;

const auto& resize_fields() {
  using V = ResizeValues;
  static const std::array fields{
      field<&V::paper_width>("paperWidth", R),
      field<&V::paper_height>("paperHeight", R),
      field<&V::preserve_aspect_ratio>("preserveAspectRatio", R),
      field<&V::page_range>("pageRange", R),
      field<&V::bleeds>("bleeds", D),
  };
  return fields;
}

const auto& rotate_fields() {
  using V = RotateValues;
  static const std::array fields{
      field<&V::degrees>("degrees", R),
      field<&V::page_range>("pageRange", R),
  };
  return fields;
}

const auto& crop_fields() {
  using V = CropValues;
  static const std::array fields{
      field<&V::top>("top", R),
      field<&V::left>("left", R),
      field<&V::bottom>("bottom", R),
      field<&V::right>("right", R),
      field<&V::page_range>("pageRange", R),
  };
  return fields;
}

const auto& shuffle_fields() {
  static const std::array fields{field<&ShuffleValues::page_range>("pageRange", R)};
  return fields;
}

const auto& flip_fields() {
  static const std::array fields{field<&FlipValues::page_range>("pageRange", R)};
  return fields;
}

const auto& split_fields() {
  static const std::array fields{field<&SplitValues::chunk_size>("chunkSize", R)};
  return fields;
}

const auto& insert_pages_fields() {
  using V = InsertPagesValues;
  static const std::array fields{
      field<&V::file_path>("filePath", R),
      field<&V::insert_before_page>("insertBeforePage", R),
      field<&V::repeat>("repeat", D),
      field<&V::repeat_page_num>("repeatPageNum", D),
  };
  return fields;
}

const auto& nudge_values_fields() {
  static const std::array fields{field<&NudgeValues::nudges>("nudges", R)};
  return fields;
}

const auto& nudge_fields() {
  static const std::array fields{
      field<&Nudge::action>("action", R),
      field<&Nudge::page_range>("pageRange", R),
  };
  return fields;
}

const auto& rotate_action_fields() {
  static const std::array fields{field<&NudgeRotate::degrees>("degrees", R)};
  return fields;
}

const auto& translate_action_fields() {
  static const std::array fields{
      field<&NudgeTranslate::x>("x", R),
      field<&NudgeTranslate::y>("y", R),
  };
  return fields;
}

constexpr std::array<std::string_view, 2> kActionTags{"rotate", "translate"};

// The tag of a nudge action: its word, or its number.
JsonResult<std::size_t> read_action_tag(const JsonValue& v, const ReadCtx& ctx) {
  if (v.is_string()) {
    for (std::size_t i = 0; i < kActionTags.size(); ++i) {
      if (v.text == kActionTags[i]) return i;
    }
    return data_error("unknown variant `" + v.text + "`, expected `rotate` or `translate`", ctx);
  }
  if (v.type != JsonType::Unsigned) return invalid_type(v, "variant identifier", ctx);
  if (v.unsigned_value >= kActionTags.size()) {
    return data_error("invalid value: integer `" + std::to_string(v.unsigned_value) +
                          "`, expected variant index 0 <= i < 2",
                      ctx);
  }
  return static_cast<std::size_t>(v.unsigned_value);
}

// The variant's own values, from the members left beside "kind" or from the
// array values after the tag.
template <class Body>
JsonStatus read_action_body(std::size_t tag, const Body& body, NudgeAction& out,
                            const ReadCtx& ctx) {
  auto read = [&](auto& variant, const auto& fields, std::string_view what) -> JsonStatus {
    using V = std::decay_t<decltype(variant)>;
    if constexpr (std::is_same_v<Body, MemberList>) {
      return read_object_fields<V>(fields, body, variant, ctx);
    } else {
      return read_array_fields<V>(fields, body, variant, what, ctx);
    }
  };
  if (tag == 0) {
    NudgeRotate rotate;
    auto s = read(rotate, rotate_action_fields(), "struct variant NudgeAction::Rotate");
    if (!s) return s;
    out = rotate;
    return json_ok();
  }
  NudgeTranslate translate;
  auto s = read(translate, translate_action_fields(), "struct variant NudgeAction::Translate");
  if (!s) return s;
  out = translate;
  return json_ok();
}

JsonStatus read_nudge(const JsonValue& v, Nudge& out, const ReadCtx& ctx) {
  if (v.is_object()) return read_object_fields<Nudge>(nudge_fields(), members_of(v), out, ctx);
  if (v.is_array())
    return read_array_fields<Nudge>(nudge_fields(), v.items, out, "struct Nudge", ctx);
  return invalid_type(v, "struct Nudge", ctx);
}

}  // namespace

JsonStatus read_value(const JsonValue& v, NudgeAction& out, const ReadCtx& ctx) {
  if (v.is_array()) {
    if (v.items.empty()) return data_error("missing field `kind`", ctx);
    auto tag = read_action_tag(v.items.front(), ctx);
    if (!tag) return std::move(tag).error();
    return read_action_body(*tag, std::span<const JsonValue>(v.items).subspan(1), out, ctx);
  }
  if (!v.is_object()) return invalid_type(v, "internally tagged enum NudgeAction", ctx);
  std::optional<std::size_t> tag;
  MemberList rest;
  for (const JsonMember& m : v.members) {
    if (m.key != "kind") {
      rest.push_back(&m);
      continue;
    }
    if (tag) return data_error("duplicate field `kind`", ctx);
    auto read = read_action_tag(m.value, ctx);
    if (!read) return std::move(read).error();
    tag = *read;
  }
  if (!tag) return data_error("missing field `kind`", ctx);
  return read_action_body(*tag, rest, out, ctx);
}

void write_value(JsonWriter& w, const NudgeAction& action) {
  w.begin_object();
  if (const auto* rotate = std::get_if<NudgeRotate>(&action)) {
    write_member(w, "kind", std::string("rotate"));
    write_fields<NudgeRotate>(rotate_action_fields(), *rotate, w);
  } else {
    write_member(w, "kind", std::string("translate"));
    write_fields<NudgeTranslate>(translate_action_fields(), std::get<NudgeTranslate>(action), w);
  }
  w.end_object();
}

JsonStatus read_value(const JsonValue& v, std::vector<Nudge>& out, const ReadCtx& ctx) {
  if (!v.is_array()) return invalid_type(v, "a sequence", ctx);
  out.clear();
  for (const JsonValue& item : v.items) {
    Nudge nudge;
    if (auto s = read_nudge(item, nudge, ctx); !s) return s;
    out.push_back(std::move(nudge));
  }
  return json_ok();
}

void write_value(JsonWriter& w, const std::vector<Nudge>& nudges) {
  w.begin_array();
  for (const Nudge& nudge : nudges) {
    w.begin_object();
    write_fields<Nudge>(nudge_fields(), nudge, w);
    w.end_object();
  }
  w.end_array();
}

JsonStatus read_record(const MemberList& members, ResizeValues& out, const ReadCtx& ctx) {
  return read_object_fields<ResizeValues>(resize_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, ResizeValues& out, const ReadCtx& ctx) {
  return read_array_fields<ResizeValues>(resize_fields(), values, out, "struct ResizeValues", ctx);
}
void write_record(const ResizeValues& record, JsonWriter& w) {
  write_fields<ResizeValues>(resize_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, RotateValues& out, const ReadCtx& ctx) {
  return read_object_fields<RotateValues>(rotate_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, RotateValues& out, const ReadCtx& ctx) {
  return read_array_fields<RotateValues>(rotate_fields(), values, out, "struct RotateValues", ctx);
}
void write_record(const RotateValues& record, JsonWriter& w) {
  write_fields<RotateValues>(rotate_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, CropValues& out, const ReadCtx& ctx) {
  return read_object_fields<CropValues>(crop_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, CropValues& out, const ReadCtx& ctx) {
  return read_array_fields<CropValues>(crop_fields(), values, out, "struct CropValues", ctx);
}
void write_record(const CropValues& record, JsonWriter& w) {
  write_fields<CropValues>(crop_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, ShuffleValues& out, const ReadCtx& ctx) {
  return read_object_fields<ShuffleValues>(shuffle_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, ShuffleValues& out, const ReadCtx& ctx) {
  return read_array_fields<ShuffleValues>(shuffle_fields(), values, out, "struct ShuffleValues",
                                          ctx);
}
void write_record(const ShuffleValues& record, JsonWriter& w) {
  write_fields<ShuffleValues>(shuffle_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, FlipValues& out, const ReadCtx& ctx) {
  return read_object_fields<FlipValues>(flip_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, FlipValues& out, const ReadCtx& ctx) {
  return read_array_fields<FlipValues>(flip_fields(), values, out, "struct FlipValues", ctx);
}
void write_record(const FlipValues& record, JsonWriter& w) {
  write_fields<FlipValues>(flip_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, SplitValues& out, const ReadCtx& ctx) {
  return read_object_fields<SplitValues>(split_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, SplitValues& out, const ReadCtx& ctx) {
  return read_array_fields<SplitValues>(split_fields(), values, out, "struct SplitValues", ctx);
}
void write_record(const SplitValues& record, JsonWriter& w) {
  write_fields<SplitValues>(split_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, InsertPagesValues& out, const ReadCtx& ctx) {
  return read_object_fields<InsertPagesValues>(insert_pages_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, InsertPagesValues& out,
                       const ReadCtx& ctx) {
  return read_array_fields<InsertPagesValues>(insert_pages_fields(), values, out,
                                              "struct InsertPagesValues", ctx);
}
void write_record(const InsertPagesValues& record, JsonWriter& w) {
  write_fields<InsertPagesValues>(insert_pages_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, NudgeValues& out, const ReadCtx& ctx) {
  return read_object_fields<NudgeValues>(nudge_values_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, NudgeValues& out, const ReadCtx& ctx) {
  return read_array_fields<NudgeValues>(nudge_values_fields(), values, out, "struct NudgeValues",
                                        ctx);
}
void write_record(const NudgeValues& record, JsonWriter& w) {
  write_fields<NudgeValues>(nudge_values_fields(), record, w);
}

}  // namespace ops
