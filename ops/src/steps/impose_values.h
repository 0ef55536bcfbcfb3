#pragma once
// Parameters of the imposing steps: Grid, Cards, Monkey and Booklet share
// ImposeValues; NupBook and Calendar have their own records. All three take
// the crop-mark and bleed keys flat into their own objects, so they have no
// array form.

#include <cstdint>
#include <span>

#include "steps/enums.h"
#include "steps/json_record.h"

namespace ops {

struct CropMarkValues {
  bool crop_marks = false;
  bool center_marks = false;
  double line_length = 0.0;
  double line_thickness = 0.0;
  double line_distance = 0.0;
  bool four_color_black = false;
  bool white_border = false;
  bool marks_in_gutters = true;
  bool operator==(const CropMarkValues&) const = default;
};

struct BleedValues {
  Bleeds bleeds = Bleeds::NoBleeds;
  double fixed_bleed_left = 0.0;
  double fixed_bleed_top = 0.0;
  bool operator==(const BleedValues&) const = default;
};

struct ImposeValues {
  double paper_width = 0.0;
  double paper_height = 0.0;
  PageOrder page_order = PageOrder::Sequential;
  bool double_sided = true;
  std::int32_t repeat = 1;
  bool new_stack_order = false;
  std::int32_t sheets_per_saddle = 1;
  bool fill_last_saddle = false;
  bool center = false;
  double left_margin = 0.0;
  double top_margin = 0.0;
  double vertical_gutter_width = 0.0;
  double horizontal_gutter_width = 0.0;
  double page_creep = 0.0;
  CreepDir creep_dir = CreepDir::Outward;
  ImposeLayout layout = ImposeLayout::Monkey;
  // Zero columns or rows read; the imposing step decides what it can use.
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  PageDirection direction = PageDirection::LeftToRight;
  bool scale = false;
  bool preserve_aspect_ratio = false;
  CropMarkValues crop_marks;
  BleedValues bleeds;
  bool rotate_booklet = false;
  bool operator==(const ImposeValues&) const = default;
};

struct NupBookValues {
  std::int32_t nup = 0;
  Binding binding = Binding::Perfect;
  double binding_gutter_width = 0.0;
  double binding_gutter_creep = 0.0;
  double other_gutter_width = 0.0;
  double other_gutter_creep = 0.0;
  CreepDir creep_dir = CreepDir::Outward;
  PageDirection direction = PageDirection::LeftToRight;
  double left_margin = 0.0;
  double top_margin = 0.0;
  CropMarkValues crop_marks;
  BleedValues bleeds;
  bool operator==(const NupBookValues&) const = default;
};

struct CalendarValues {
  ImposeValues impose;
  bool rotate_back_cover = false;
  InputLayout input_layout = InputLayout::HalfSheet;
  bool operator==(const CalendarValues&) const = default;
};

// The field tables of the records; json_record.h reads and writes them.
template <>
struct FieldTable<CropMarkValues> {
  static constexpr std::string_view kExpected = "struct CropMarkValues";
  static std::span<const Field<CropMarkValues>> fields();
};

template <>
struct FieldTable<BleedValues> {
  static constexpr std::string_view kExpected = "struct BleedValues";
  static std::span<const Field<BleedValues>> fields();
};

template <>
struct FieldTable<ImposeValues> {
  static constexpr std::string_view kExpected = "struct ImposeValues";
  static std::span<const Field<ImposeValues>> fields();
};

template <>
struct FieldTable<NupBookValues> {
  static constexpr std::string_view kExpected = "struct NupBookValues";
  static std::span<const Field<NupBookValues>> fields();
};

template <>
struct FieldTable<CalendarValues> {
  static constexpr std::string_view kExpected = "struct CalendarValues";
  static std::span<const Field<CalendarValues>> fields();
};

}  // namespace ops
