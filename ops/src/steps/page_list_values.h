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
JsonStatus read_value(const JsonValue& v, std::vector<Nudge>& out, const ReadCtx& ctx);
void write_value(JsonWriter& w, const std::vector<Nudge>& nudges);

// For each record: the object form (the step's members other than "kind"),
// the array form (the values after the kind) and the members written back.
JsonStatus read_record(const MemberList& members, ResizeValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, ResizeValues& out, const ReadCtx& ctx);
void write_record(const ResizeValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, RotateValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, RotateValues& out, const ReadCtx& ctx);
void write_record(const RotateValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, CropValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, CropValues& out, const ReadCtx& ctx);
void write_record(const CropValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, ShuffleValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, ShuffleValues& out, const ReadCtx& ctx);
void write_record(const ShuffleValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, FlipValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, FlipValues& out, const ReadCtx& ctx);
void write_record(const FlipValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, SplitValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, SplitValues& out, const ReadCtx& ctx);
void write_record(const SplitValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, InsertPagesValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, InsertPagesValues& out,
                       const ReadCtx& ctx);
void write_record(const InsertPagesValues& record, JsonWriter& w);
JsonStatus read_record(const MemberList& members, NudgeValues& out, const ReadCtx& ctx);
JsonStatus read_record(std::span<const JsonValue> values, NudgeValues& out, const ReadCtx& ctx);
void write_record(const NudgeValues& record, JsonWriter& w);

}  // namespace ops
