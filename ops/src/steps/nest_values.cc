/*
 * Supplies the tables that link JSON keys to the members of three records, and the reader and
 * writer of LayerSwitch. That type has no table because it travels as a two-element array, not as
 * an object with keys. Its reader and writer must keep the same order, name first and then action.
 */
#include "steps/nest_values.h"

#include <array>

namespace ops {
namespace {

using presence::D;
using presence::R;
constexpr auto O = Presence::Optional;

// Shared by the wrong-type and the too-short message, so both describe the pair in the same words.
constexpr std::string_view kPair = "a tuple of size 2";

}  // namespace

std::span<const Field<NestValues>> FieldTable<NestValues>::fields() {
  using V = NestValues;
  // Static because the returned span only points at the array, which has to outlive the call. The
  // other tables here do the same.
  static constexpr std::array fields{
      field<&V::paper_width>("paperWidth", D),
      field<&V::paper_height>("paperHeight", D),
      field<&V::roll_width>("rollWidth", D),
      field<&V::media_format>("mediaFormat", D),
      field<&V::repeat>("repeat", D),
      field<&V::copy_count>("copyCount", D),
      field<&V::left_margin>("leftMargin", R),
      field<&V::top_margin>("topMargin", R),
      field<&V::right_margin>("rightMargin", R),
      field<&V::bottom_margin>("bottomMargin", R),
      field<&V::padding>("padding", R),
      field<&V::pixels_per_point>("pixelsPerPoint", R),
      field<&V::rotations>("rotations", O),
      field<&V::page_png>("pagePng", O),
      field<&V::ignore_missing_fonts>("ignoreMissingFonts", D),
  };
  return fields;
}

std::span<const Field<HeaderFooterValues>> FieldTable<HeaderFooterValues>::fields() {
  using V = HeaderFooterValues;
  static constexpr std::array fields{
      field<&V::text>("text", R),
      field<&V::font_name>("fontName", R),
      field<&V::font_size_in_points>("fontSizeInPoints", R),
      field<&V::row>("row", R),
      field<&V::column>("column", R),
      field<&V::alternate_sides>("alternateSides", R),
      field<&V::margins>("margins", R),
      field<&V::page_range>("pageRange", D),
  };
  return fields;
}

std::span<const Field<ToggleLayersValues>> FieldTable<ToggleLayersValues>::fields() {
  static constexpr std::array fields{field<&ToggleLayersValues::layers>("layers", R)};
  return fields;
}

// Fills `out` in place: if the action fails to read, the name has already been replaced.
JsonStatus read_value(const JsonValue& v, LayerSwitch& out, const ReadCtx& ctx) {
  if (!v.is_array()) return invalid_type(v, kPair, ctx);
  // Must come before the indexing below. An array of one item gives "invalid length 1, expected a
  // tuple of size 2"; one of three goes to too_long with 3 and 2.
  if (v.items.size() < 2) {
    return data_error(
        "invalid length " + std::to_string(v.items.size()) + ", expected " + std::string(kPair),
        ctx);
  }
  if (v.items.size() > 2) return too_long(v.items.size(), 2, ctx);
  if (auto s = read_value(v.items[0], out.name, ctx); !s) return s;
  return read_value(v.items[1], out.action, ctx);
}

void write_value(JsonWriter& w, const LayerSwitch& layer) {
  w.begin_array();
  w.string(layer.name);
  write_value(w, layer.action);
  w.end_array();
}

}  // namespace ops
