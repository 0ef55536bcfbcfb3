/*
 * Plain value records, each paired with a FieldTable specialization whose fields() links its
 * members to JSON keys. StepParams in step_model.h holds the three records as variant
 * alternatives, so comparing two steps comes down to the operator== declared here. The records do
 * no checking of their own: a value is kept as it was read, and a bad size or range is left to the
 * step that uses it.
 */
#pragma once
// Parameters of the steps that draw on pages: CutterMarks, ColorBar, Overlay.

#include <span>
#include <string>

#include "steps/enums.h"
#include "steps/json_record.h"

namespace ops {

// Nothing here ties the members together: dielines_color and dielines_layer can hold text while
// dielines is false.
struct CutterMarksValues {
  CutterMarkShape shape = CutterMarkShape::Circle;
  double size = 0.0;
  double margin = 0.0;
  CutterMarkLocations locations = CutterMarkLocations::CornersOnly;
  double spacing = 0.0;
  std::string layer;
  std::string page_range;
  KeyMarkLocation key_mark_location = KeyMarkLocation::NorthNorthWest;
  double key_mark_distance = 0.0;
  bool dielines = false;
  std::string dielines_color;
  std::string dielines_layer;
  bool remove_artwork = false;
  CutterMarkSide side = CutterMarkSide::Inside;
  CutterMarkBox box = CutterMarkBox::Media;
  // Compares member by member, doubles exactly, so a record holding a NaN differs even from
  // itself. A new member joins the comparison by itself, but it needs its own entry in the field
  // table to be read or written.
  bool operator==(const CutterMarksValues&) const = default;
};

struct ColorBarValues {
  std::string page_range;
  bool cmyk = false;
  bool spot = false;
  ColorBarLocation location = ColorBarLocation::Top;
  double width = 0.0;
  double long_margin = 0.0;
  double short_margin = 0.0;
  bool full_tone_rectangles = false;
  bool half_tone_rectangles = false;
  bool full_half_tone_triangles = false;
  bool cross_hairs = false;
  bool hexagons = false;
  bool star_bursts = false;
  bool repeat = false;
  bool operator==(const ColorBarValues&) const = default;
};

struct OverlayValues {
  double left_padding = 0.0;
  double top_padding = 0.0;
  std::string file_path;
  BlendMode blend_mode = BlendMode::Normal;
  bool repeat = false;
  double opacity_percent = 0.0;
  PaddingPosition padding_position = PaddingPosition::TopLeft;
  bool operator==(const OverlayValues&) const = default;
};

// The field tables of the records; json_record.h reads and writes them.
template <>
struct FieldTable<CutterMarksValues> {
  static constexpr std::string_view kExpected = "struct CutterMarksValues";
  static std::span<const Field<CutterMarksValues>> fields();
};

template <>
struct FieldTable<ColorBarValues> {
  static constexpr std::string_view kExpected = "struct ColorBarValues";
  static std::span<const Field<ColorBarValues>> fields();
};

template <>
struct FieldTable<OverlayValues> {
  static constexpr std::string_view kExpected = "struct OverlayValues";
  static std::span<const Field<OverlayValues>> fields();
};

}  // namespace ops
