#include "steps/impose_values.h"

#include <array>

namespace ops {
namespace {

constexpr auto R = Presence::Required;
constexpr auto D = Presence::Defaulted;

const auto& crop_mark_fields() {
  using V = CropMarkValues;
  static const std::array fields{
      field<&V::crop_marks>("cropMarks", R),       field<&V::center_marks>("centerMarks", R),
      field<&V::line_length>("lineLength", R),     field<&V::line_thickness>("lineThickness", R),
      field<&V::line_distance>("lineDistance", R), field<&V::four_color_black>("fourColorBlack", R),
      field<&V::white_border>("whiteBorder", D),   field<&V::marks_in_gutters>("marksInGutters", D),
  };
  return fields;
}

const auto& bleed_fields() {
  using V = BleedValues;
  static const std::array fields{
      field<&V::bleeds>("bleeds", R),
      field<&V::fixed_bleed_left>("fixedBleedLeft", R),
      field<&V::fixed_bleed_top>("fixedBleedTop", R),
  };
  return fields;
}

// "rotateBooklet" comes last: it is written after the flattened keys.
const auto& impose_fields() {
  using V = ImposeValues;
  static const std::array fields{
      field<&V::paper_width>("paperWidth", R),
      field<&V::paper_height>("paperHeight", R),
      field<&V::page_order>("pageOrder", D),
      field<&V::double_sided>("doubleSided", D),
      field<&V::repeat>("repeat", D),
      field<&V::new_stack_order>("newStackOrder", D),
      field<&V::sheets_per_saddle>("sheetsPerSaddle", D),
      field<&V::fill_last_saddle>("fillLastSaddle", D),
      field<&V::center>("center", R),
      field<&V::left_margin>("leftMargin", R),
      field<&V::top_margin>("topMargin", R),
      field<&V::vertical_gutter_width>("verticalGutterWidth", R),
      field<&V::horizontal_gutter_width>("horizontalGutterWidth", D),
      field<&V::page_creep>("pageCreep", D),
      field<&V::creep_dir>("creepDir", D),
      field<&V::layout>("layout", D),
      field<&V::columns>("columns", D),
      field<&V::rows>("rows", D),
      field<&V::direction>("direction", D),
      field<&V::scale>("scale", D),
      field<&V::preserve_aspect_ratio>("preserveAspectRatio", D),
      field<&V::rotate_booklet>("rotateBooklet", D),
  };
  return fields;
}
constexpr std::size_t kImposeKeysBeforeMarks = 21;

const auto& nup_book_fields() {
  using V = NupBookValues;
  static const std::array fields{
      field<&V::nup>("nup", R),
      field<&V::binding>("binding", R),
      field<&V::binding_gutter_width>("bindingGutterWidth", R),
      field<&V::binding_gutter_creep>("bindingGutterCreep", R),
      field<&V::other_gutter_width>("otherGutterWidth", R),
      field<&V::other_gutter_creep>("otherGutterCreep", R),
      field<&V::creep_dir>("creepDir", R),
      field<&V::direction>("direction", R),
      field<&V::left_margin>("leftMargin", R),
      field<&V::top_margin>("topMargin", R),
  };
  return fields;
}

const auto& calendar_fields() {
  using V = CalendarValues;
  static const std::array fields{
      field<&V::rotate_back_cover>("rotateBackCover", R),
      field<&V::input_layout>("inputLayout", R),
  };
  return fields;
}

// The crop-mark keys, then the bleed keys, from what a record left over.
JsonStatus read_marks_and_bleeds(const MemberList& leftover, CropMarkValues& marks,
                                 BleedValues& bleeds, const ReadCtx& ctx) {
  MemberList rest;
  const ReadCtx sub{ctx.pos, false};
  auto s = read_object_fields<CropMarkValues>(crop_mark_fields(), leftover, marks, sub, &rest);
  if (!s) return s;
  return read_object_fields<BleedValues>(bleed_fields(), rest, bleeds, sub);
}

void write_marks_and_bleeds(const CropMarkValues& marks, const BleedValues& bleeds, JsonWriter& w) {
  write_fields<CropMarkValues>(crop_mark_fields(), marks, w);
  write_fields<BleedValues>(bleed_fields(), bleeds, w);
}

JsonError no_array_form(std::span<const JsonValue>, std::string_view record, const ReadCtx& ctx) {
  return data_error("invalid type: sequence, expected struct " + std::string(record), ctx);
}

}  // namespace

JsonStatus read_record(const MemberList& members, ImposeValues& out, const ReadCtx& ctx) {
  MemberList leftover;
  auto s = read_object_fields<ImposeValues>(impose_fields(), members, out, ctx, &leftover);
  if (!s) return s;
  return read_marks_and_bleeds(leftover, out.crop_marks, out.bleeds, ctx);
}

JsonStatus read_record(std::span<const JsonValue> values, ImposeValues&, const ReadCtx& ctx) {
  return no_array_form(values, "ImposeValues", ctx);
}

void write_record(const ImposeValues& record, JsonWriter& w) {
  const std::span<const Field<ImposeValues>> fields = impose_fields();
  write_fields(fields.first(kImposeKeysBeforeMarks), record, w);
  write_marks_and_bleeds(record.crop_marks, record.bleeds, w);
  write_fields(fields.subspan(kImposeKeysBeforeMarks), record, w);
}

JsonStatus read_record(const MemberList& members, NupBookValues& out, const ReadCtx& ctx) {
  MemberList leftover;
  auto s = read_object_fields<NupBookValues>(nup_book_fields(), members, out, ctx, &leftover);
  if (!s) return s;
  return read_marks_and_bleeds(leftover, out.crop_marks, out.bleeds, ctx);
}

JsonStatus read_record(std::span<const JsonValue> values, NupBookValues&, const ReadCtx& ctx) {
  return no_array_form(values, "NupBookValues", ctx);
}

void write_record(const NupBookValues& record, JsonWriter& w) {
  write_fields<NupBookValues>(nup_book_fields(), record, w);
  write_marks_and_bleeds(record.crop_marks, record.bleeds, w);
}

JsonStatus read_record(const MemberList& members, CalendarValues& out, const ReadCtx& ctx) {
  MemberList leftover;
  auto s = read_object_fields<CalendarValues>(calendar_fields(), members, out, ctx, &leftover);
  if (!s) return s;
  // Inside a Calendar step the imposing enumerations accept only null as the
  // inner value of their object form.
  const ReadCtx strict{ctx.pos, true};
  MemberList rest;
  s = read_object_fields<ImposeValues>(impose_fields(), leftover, out.impose, strict, &rest);
  if (!s) return s;
  return read_marks_and_bleeds(rest, out.impose.crop_marks, out.impose.bleeds, ctx);
}

JsonStatus read_record(std::span<const JsonValue> values, CalendarValues&, const ReadCtx& ctx) {
  return no_array_form(values, "CalendarValues", ctx);
}

void write_record(const CalendarValues& record, JsonWriter& w) {
  write_record(record.impose, w);
  write_fields<CalendarValues>(calendar_fields(), record, w);
}

}  // namespace ops
