#pragma once
// One step of a steps file: its kind and its parameter record. The kinds have
// a fixed order that every listing uses; the variant's index is the kind, so
// the four imposing kinds that share ImposeValues stay apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "steps/impose_values.h"
#include "steps/json_error.h"
#include "steps/json_record.h"
#include "steps/json_value.h"
#include "steps/json_writer.h"
#include "steps/mark_values.h"
#include "steps/nest_values.h"
#include "steps/page_list_values.h"

namespace ops {

enum class StepKind : std::uint8_t {
  Resize,
  Rotate,
  Grid,
  Cards,
  Monkey,
  Booklet,
  NupBook,
  Crop,
  Shuffle,
  ToNumberedPages,
  Flip,
  Split,
  Overlay,
  Nudge,
  HeaderFooter,
  ColorBar,
  Nest,
  Calendar,
  InsertPages,
  Merge,
  CutterMarks,
  ToggleLayers,
};

inline constexpr std::array<std::string_view, 22> kStepKindNames{
    "Resize",      "Rotate", "Grid",         "Cards",           "Monkey", "Booklet",
    "NupBook",     "Crop",   "Shuffle",      "ToNumberedPages", "Flip",   "Split",
    "Overlay",     "Nudge",  "HeaderFooter", "ColorBar",        "Nest",   "Calendar",
    "InsertPages", "Merge",  "CutterMarks",  "ToggleLayers"};

// The record of the kinds without parameters.
struct NoValues {
  bool operator==(const NoValues&) const = default;
};

template <>
struct FieldTable<NoValues> {
  static constexpr std::string_view kExpected = "struct NoValues";
  static std::span<const Field<NoValues>> fields();
};

// Alternative i is the record of StepKind i.
using StepParams =
    std::variant<ResizeValues, RotateValues, ImposeValues, ImposeValues, ImposeValues, ImposeValues,
                 NupBookValues, CropValues, ShuffleValues, NoValues, FlipValues, SplitValues,
                 OverlayValues, NudgeValues, HeaderFooterValues, ColorBarValues, NestValues,
                 CalendarValues, InsertPagesValues, NoValues, CutterMarksValues,
                 ToggleLayersValues>;

template <StepKind K>
using StepRecord = std::variant_alternative_t<static_cast<std::size_t>(K), StepParams>;

struct OpValues {
  StepParams params;

  template <StepKind K>
  static OpValues make(StepRecord<K> record) {
    return OpValues{
        StepParams(std::in_place_index<static_cast<std::size_t>(K)>, std::move(record))};
  }

  StepKind kind() const { return static_cast<StepKind>(params.index()); }
  std::string_view kind_name() const { return kStepKindNames[params.index()]; }

  template <StepKind K>
  StepRecord<K>* get_if() {
    return std::get_if<static_cast<std::size_t>(K)>(&params);
  }
  template <StepKind K>
  const StepRecord<K>* get_if() const {
    return std::get_if<static_cast<std::size_t>(K)>(&params);
  }

  // A copy with storage of its own, for one run to change.
  OpValues clone() const { return *this; }

  // The second PDF the step reads: the "filePath" of Overlay and InsertPages.
  std::optional<std::string> extra_file_path() const;

  // One step from a JSON object (tagged by "kind") or array (kind first).
  // Keys no field claims are noted in `ignored` when given.
  static JsonResult<OpValues> deserialize(const JsonValue& value, IgnoredKeys* ignored = nullptr);
  // The step as an object: "kind", then every key in declaration order.
  void serialize(JsonWriter& w) const;

  bool operator==(const OpValues&) const = default;
};

// One step as an element of a list. Its faults are reported at its own
// position, not at the list's.
JsonStatus read_value(const JsonValue& v, OpValues& out, const ReadCtx& ctx);
void write_value(JsonWriter& w, const OpValues& step);

}  // namespace ops
