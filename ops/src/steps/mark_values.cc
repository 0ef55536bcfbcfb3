/*
 * Supplies the tables through which the generic record code reads and writes three parameter
 * records. Each entry ties a JSON key to a data member at compile time, so moving an entry changes
 * the array form and the output, while changing its presence changes which inputs are accepted.
 */
#include "steps/mark_values.h"

#include <array>

namespace ops {
namespace {

using presence::D;
using presence::R;

}  // namespace

std::span<const Field<CutterMarksValues>> FieldTable<CutterMarksValues>::fields() {
  using V = CutterMarksValues;
  // Static because the returned span only points at the array. Nine required fields come before
  // six defaulted ones, so the array form takes 9 to 15 values: 8 are too few and 16 too many.
  static constexpr std::array fields{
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

std::span<const Field<ColorBarValues>> FieldTable<ColorBarValues>::fields() {
  using V = ColorBarValues;
  // With no defaulted field, the array form needs exactly 14 values and the object form needs
  // every key.
  static constexpr std::array fields{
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

std::span<const Field<OverlayValues>> FieldTable<OverlayValues>::fields() {
  using V = OverlayValues;
  // The one defaulted field stands last, where the array form can drop it: 6 or 7 values are
  // accepted. Ahead of a required field it could not be left out there.
  static constexpr std::array fields{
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

}  // namespace ops
