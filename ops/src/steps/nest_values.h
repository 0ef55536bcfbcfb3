#pragma once
// Parameters of the Nest, HeaderFooter and ToggleLayers steps.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "steps/enums.h"
#include "steps/json_record.h"

namespace ops {

struct NestValues {
  // Zero sizes read; the sticker preparation refuses media it cannot use.
  double paper_width = 0.0;
  double paper_height = 0.0;
  double roll_width = 0.0;
  MediaFormat media_format = MediaFormat::Sheets;
  NestRepeat repeat = NestRepeat::FillSheet;
  std::uint64_t copy_count = 0;
  double left_margin = 0.0;
  double top_margin = 0.0;
  double right_margin = 0.0;
  double bottom_margin = 0.0;
  double padding = 0.0;
  double pixels_per_point = 0.0;
  std::optional<std::uint32_t> rotations;
  std::optional<std::vector<std::string>> page_png;
  bool ignore_missing_fonts = false;
  bool operator==(const NestValues&) const = default;
};

struct HeaderFooterValues {
  std::string text;
  std::string font_name;
  double font_size_in_points = 0.0;
  HeaderFooterRow row = HeaderFooterRow::Top;
  HeaderFooterColumn column = HeaderFooterColumn::Left;
  bool alternate_sides = false;
  double margins = 0.0;
  std::string page_range;  // empty: all pages
  bool operator==(const HeaderFooterValues&) const = default;
};

// The optional-content groups whose /Name is `name` get `action`.
struct LayerSwitch {
  std::string name;
  LayerAction action = LayerAction::On;
  bool operator==(const LayerSwitch&) const = default;
};

struct ToggleLayersValues {
  std::vector<LayerSwitch> layers;
  bool operator==(const ToggleLayersValues&) const = default;
};

// One [name, action] pair.
JsonStatus read_value(const JsonValue& v, LayerSwitch& out, const ReadCtx& ctx);
void write_value(JsonWriter& w, const LayerSwitch& layer);

// The field tables of the records; json_record.h reads and writes them.
template <>
struct FieldTable<NestValues> {
  static constexpr std::string_view kExpected = "struct NestValues";
  static std::span<const Field<NestValues>> fields();
};

template <>
struct FieldTable<HeaderFooterValues> {
  static constexpr std::string_view kExpected = "struct HeaderFooterValues";
  static std::span<const Field<HeaderFooterValues>> fields();
};

template <>
struct FieldTable<ToggleLayersValues> {
  static constexpr std::string_view kExpected = "struct ToggleLayersValues";
  static std::span<const Field<ToggleLayersValues>> fields();
};

}  // namespace ops
