/*
 * Ties each JSON key of the imposing steps to the record member it fills, with one constant table
 * per record. The order of the rows is the order in which the keys are written. The crop-mark and
 * bleed tables are spliced into those of ImposeValues and NupBookValues and reach CalendarValues
 * through the former, so a key added to either one shows up in all three.
 */
#include "steps/impose_values.h"

#include <array>

namespace ops {
namespace {

using presence::D;
using presence::R;

// Inside a Calendar step the imposing enumerations accept only null as the
// inner value of their object form.
constexpr bool kUnitOnlyNull = true;

}  // namespace

std::span<const Field<CropMarkValues>> FieldTable<CropMarkValues>::fields() {
  using V = CropMarkValues;
  // Static, because the returned span only points at the array; a plain local would leave it
  // dangling. The element count is deduced, so a new row needs no size changed.
  static constexpr std::array fields{
      field<&V::crop_marks>("cropMarks", R),       field<&V::center_marks>("centerMarks", R),
      field<&V::line_length>("lineLength", R),     field<&V::line_thickness>("lineThickness", R),
      field<&V::line_distance>("lineDistance", R), field<&V::four_color_black>("fourColorBlack", R),
      field<&V::white_border>("whiteBorder", D),   field<&V::marks_in_gutters>("marksInGutters", D),
  };
  return fields;
}

std::span<const Field<BleedValues>> FieldTable<BleedValues>::fields() {
  using V = BleedValues;
  // The key "bleeds" holds the enumeration itself. The records below also call their BleedValues
  // member `bleeds`, but they flatten it, so the JSON has no nested object of that name.
  static constexpr std::array fields{
      field<&V::bleeds>("bleeds", R),
      field<&V::fixed_bleed_left>("fixedBleedLeft", R),
      field<&V::fixed_bleed_top>("fixedBleedTop", R),
  };
  return fields;
}

// The crop-mark and bleed keys are written between "preserveAspectRatio" and
// "rotateBooklet".
std::span<const Field<ImposeValues>> FieldTable<ImposeValues>::fields() {
  using V = ImposeValues;
  static constexpr std::array fields{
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
      flatten<&V::crop_marks>(),
      flatten<&V::bleeds>(),
      field<&V::rotate_booklet>("rotateBooklet", D),
  };
  return fields;
}

std::span<const Field<NupBookValues>> FieldTable<NupBookValues>::fields() {
  using V = NupBookValues;
  // The creep direction, page direction and margins are listed anew, not shared with ImposeValues,
  // so a change to those rows there does not reach this step. The spliced keys come last here.
  static constexpr std::array fields{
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
      flatten<&V::crop_marks>(),
      flatten<&V::bleeds>(),
  };
  return fields;
}

// Every imposing key is written first, then the Calendar's own two.
std::span<const Field<CalendarValues>> FieldTable<CalendarValues>::fields() {
  using V = CalendarValues;
  // The flag covers the spliced imposing keys alone: for their enumerations {"word": null} is
  // accepted and {"word": {}} is refused. The row for inputLayout stands outside it.
  static constexpr std::array fields{
      flatten<&V::impose, kUnitOnlyNull>(),
      field<&V::rotate_back_cover>("rotateBackCover", R),
      field<&V::input_layout>("inputLayout", R),
  };
  return fields;
}

}  // namespace ops
