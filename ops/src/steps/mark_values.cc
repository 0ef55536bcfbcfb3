#include "steps/mark_values.h"

#include <array>

namespace ops {
namespace {

constexpr auto R = Presence::Required;
constexpr auto D = Presence::Defaulted;

const auto& cutter_marks_fields() {
  using V = CutterMarksValues;
  static const std::array fields{
      field<&V::shape>("shape", R),
      field<&V::size>("size", R),
      field<&V::margin>("margin", R),
      field<&V::locations>("locations", R),
      field<&V::spacing>("spacing", R),
      field<&V::layer>("layer", R),
      field<&V::page_range>("pageRange", R),
      field<&V::key_mark_location>("keyMarkLocation", R),
      field<&V::key_mark_distance>("keyMarkDistance", R),
      field<&V::dielines>("dielines", D),
      field<&V::dielines_color>("dielinesColor", D),
      field<&V::dielines_layer>("dielinesLayer", D),
      field<&V::remove_artwork>("removeArtwork", D),
      field<&V::side>("side", D),
      field<&V::box>("box", D),
  };
  return fields;
}

const auto& color_bar_fields() {
  using V = ColorBarValues;
  static const std::array fields{
      field<&V::page_range>("pageRange", R),
      field<&V::cmyk>("cmyk", R),
      field<&V::spot>("spot", R),
      field<&V::location>("location", R),
      field<&V::width>("width", R),
      field<&V::long_margin>("longMargin", R),
      field<&V::short_margin>("shortMargin", R),
      field<&V::full_tone_rectangles>("fullToneRectangles", R),
      field<&V::half_tone_rectangles>("halfToneRectangles", R),
      field<&V::full_half_tone_triangles>("fullHalfToneTriangles", R),
      field<&V::cross_hairs>("crossHairs", R),
      field<&V::hexagons>("hexagons", R),
      field<&V::star_bursts>("starBursts", R),
      field<&V::repeat>("repeat", R),
  };
  return fields;
}

const auto& overlay_fields() {
  using V = OverlayValues;
  static const std::array fields{
      field<&V::left_padding>("leftPadding", R),
      field<&V::top_padding>("topPadding", R),
      field<&V::file_path>("filePath", R),
      field<&V::blend_mode>("blendMode", R),
      field<&V::repeat>("repeat", R),
      field<&V::opacity_percent>("opacityPercent", R),
      field<&V::padding_position>("paddingPosition", D),
  };
  return fields;
}

}  // namespace

JsonStatus read_record(const MemberList& members, CutterMarksValues& out, const ReadCtx& ctx) {
  return read_object_fields<CutterMarksValues>(cutter_marks_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, CutterMarksValues& out,
                       const ReadCtx& ctx) {
  return read_array_fields<CutterMarksValues>(cutter_marks_fields(), values, out,
                                              "struct CutterMarksValues", ctx);
}
void write_record(const CutterMarksValues& record, JsonWriter& w) {
  write_fields<CutterMarksValues>(cutter_marks_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, ColorBarValues& out, const ReadCtx& ctx) {
  return read_object_fields<ColorBarValues>(color_bar_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, ColorBarValues& out, const ReadCtx& ctx) {
  return read_array_fields<ColorBarValues>(color_bar_fields(), values, out, "struct ColorBarValues",
                                           ctx);
}
void write_record(const ColorBarValues& record, JsonWriter& w) {
  write_fields<ColorBarValues>(color_bar_fields(), record, w);
}

JsonStatus read_record(const MemberList& members, OverlayValues& out, const ReadCtx& ctx) {
  return read_object_fields<OverlayValues>(overlay_fields(), members, out, ctx);
}
JsonStatus read_record(std::span<const JsonValue> values, OverlayValues& out, const ReadCtx& ctx) {
  return read_array_fields<OverlayValues>(overlay_fields(), values, out, "struct OverlayValues",
                                          ctx);
}
void write_record(const OverlayValues& record, JsonWriter& w) {
  write_fields<OverlayValues>(overlay_fields(), record, w);
}

}  // namespace ops
