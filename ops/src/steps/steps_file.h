#pragma once
// The steps file: a bare JSON array of steps, or the wrapper object
// {"steps": [...], "kind": ..., "version": [...]}. The readers check the
// whole text's syntax before interpreting it, and their error tells a data
// error (well-formed text of the wrong shape: the caller may try the other
// shape) from every other failure. Writing always gives the bare array,
// pretty printed, every key of every step in declaration order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/byte_io.h"
#include "errors/result.h"
#include "steps/json_error.h"
#include "steps/json_record.h"
#include "steps/json_writer.h"
#include "steps/step_model.h"

namespace ops {

// The "kind" of a wrapper written by this program.
inline constexpr std::string_view kStepsFileKind = "TavelkinValues";

struct NewFileFormat {
  std::vector<OpValues> steps;
  std::optional<std::string> kind;
  std::optional<std::vector<std::uint32_t>> version;

  // The wrapper, as the whole text (white space may follow it).
  static JsonResult<NewFileFormat> deserialize(corvel::ByteSource& source);
  static JsonResult<NewFileFormat> deserialize(std::string_view text);

  // Whether this program's own kind says a format version above 1: a newer
  // program wrote it. Elements after the first are not examined.
  bool is_from_newer_version() const;

  bool operator==(const NewFileFormat&) const = default;
};

template <>
struct FieldTable<NewFileFormat> {
  static constexpr std::string_view kExpected = "struct NewFileFormat";
  static std::span<const Field<NewFileFormat>> fields();
};

// The bare array of steps, as the whole text (white space may follow it).
JsonResult<std::vector<OpValues>> read_steps_list(corvel::ByteSource& source);
JsonResult<std::vector<OpValues>> read_steps_list(std::string_view text);

// Writes the steps as one pretty JSON array at the writer's current depth:
// "[]" when empty; NaN and the infinities are written as null.
corvel::Result<void> write_steps_json(std::span<const OpValues> steps, JsonWriter& w);
// The same into a sink; fails only when the sink does.
corvel::Result<void> write_steps_json(std::span<const OpValues> steps, corvel::ByteSink& sink,
                                      std::string indent = "  ");

}  // namespace ops
