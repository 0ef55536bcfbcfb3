#pragma once
// Parameters of the page-list and geometry steps: Resize, Rotate, Crop,
// Shuffle, Flip, Split, InsertPages and Nudge. Page ranges are kept as the
// text given; the steps parse them.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "steps/json_record.h"

namespace ops {

struct ResizeValues {
  double paper_width = 0.0;
  double paper_height = 0.0;
  bool preserve_aspect_ratio = false;
  std::string page_range;
  double bleeds = 0.0;
  bool operator==(const ResizeValues&) const = default;
};

struct RotateValues {
  double degrees = 0.0;
  std::string page_range;
  bool operator==(const RotateValues&) const = default;
};

struct CropValues {
  double top = 0.0;
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  std::string page_range;
  bool operator==(const CropValues&) const = default;
};

struct ShuffleValues {
  std::string page_range;
  bool operator==(const ShuffleValues&) const = default;
};

struct FlipValues {
  std::string page_range;
  bool operator==(const FlipValues&) const = default;
};

struct SplitValues {
  // Zero or less reads; the Split step refuses what it cannot use.
  std::int32_t chunk_size = 0;
  bool operator==(const SplitValues&) const = default;
};

struct InsertPagesValues {
  std::string file_path;
  std::uint32_t insert_before_page = 0;
  bool repeat = false;
  std::uint32_t repeat_page_num = 1;
  bool operator==(const InsertPagesValues&) const = default;
};

// A nudge turns the artwork of pages, or moves it.
struct NudgeRotate {
  double degrees = 0.0;
  bool operator==(const NudgeRotate&) const = default;
};
struct NudgeTranslate {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const NudgeTranslate&) const = default;
};
using NudgeAction = std::variant<NudgeRotate, NudgeTranslate>;

struct Nudge {
  NudgeAction action;
  std::string page_range;
  bool operator==(const Nudge&) const = default;
};

struct NudgeValues {
  std::vector<Nudge> nudges;
  bool operator==(const NudgeValues&) const = default;
};

// A nudge action: an object tagged by "kind" ("rotate", "translate", or 0
// and 1), or an array of the tag and the values.
JsonStatus read_value(const JsonValue& v, NudgeAction& out, const ReadCtx& ctx);
void write_value(JsonWriter& w, const NudgeAction& action);

// The field tables of the records; json_record.h reads and writes them.
template <>
struct FieldTable<NudgeRotate> {
  static constexpr std::string_view kExpected = "struct variant NudgeAction::Rotate";
  static std::span<const Field<NudgeRotate>> fields();
};

template <>
struct FieldTable<NudgeTranslate> {
  static constexpr std::string_view kExpected = "struct variant NudgeAction::Translate";
  static std::span<const Field<NudgeTranslate>> fields();
};

template <>
struct FieldTable<Nudge> {
  static constexpr std::string_view kExpected = "struct Nudge";
  static std::span<const Field<Nudge>> fields();
};

template <>
struct FieldTable<ResizeValues> {
  static constexpr std::string_view kExpected = "struct ResizeValues";
  static std::span<const Field<ResizeValues>> fields();
};

template <>
struct FieldTable<RotateValues> {
  static constexpr std::string_view kExpected = "struct RotateValues";
  static std::span<const Field<RotateValues>> fields();
};

template <>
struct FieldTable<CropValues> {
  static constexpr std::string_view kExpected = "struct CropValues";
  static std::span<const Field<CropValues>> fields();
};

template <>
struct FieldTable<ShuffleValues> {
  static constexpr std::string_view kExpected = "struct ShuffleValues";
  static std::span<const Field<ShuffleValues>> fields();
};

template <>
struct FieldTable<FlipValues> {
  static constexpr std::string_view kExpected = "struct FlipValues";
  static std::span<const Field<FlipValues>> fields();
};

template <>
struct FieldTable<SplitValues> {
  static constexpr std::string_view kExpected = "struct SplitValues";
  static std::span<const Field<SplitValues>> fields();
};

template <>
struct FieldTable<InsertPagesValues> {
  static constexpr std::string_view kExpected = "struct InsertPagesValues";
  static std::span<const Field<InsertPagesValues>> fields();
};

template <>
struct FieldTable<NudgeValues> {
  static constexpr std::string_view kExpected = "struct NudgeValues";
  static std::span<const Field<NudgeValues>> fields();
};

}  // namespace ops
