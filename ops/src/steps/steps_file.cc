#include "steps/steps_file.h"

#include <algorithm>
#include <array>

#include "logging/log.h"
#include "steps/json_parser.h"
#include "steps/json_record.h"

namespace ops {
namespace {

constexpr std::string_view kLog = "tavelkin::steps";

// Keys that no field claims are no error; a file that reads whole gets them
// shown as warnings the user must act on, so that a typo shows. A reading
// that fails shows nothing: the bare list is read again as the wrapper, and
// its keys would show twice.
// A file with many of them (one written for another program) shows the
// first few and counts the rest.
constexpr std::size_t kIgnoredKeysShown = 20;

void warn_ignored(const IgnoredKeys& ignored) {
  const std::size_t count = ignored.entries.size();
  const std::size_t shown = std::min(count, kIgnoredKeysShown);
  for (std::size_t i = 0; i < shown; ++i) {
    corvel::logging::user_warn(kLog, IgnoredKeys::describe(ignored.entries[i]));
  }
  if (count > shown) {
    corvel::logging::user_warn(kLog, std::to_string(count - shown) + " more unknown keys ignored");
  }
}

JsonResult<NewFileFormat> read_wrapper(const JsonValue& v) {
  NewFileFormat out;
  IgnoredKeys ignored;
  const ReadCtx ctx{v.is_object() || v.is_array() ? v.end : v.start, false, &ignored};
  if (auto s = read_value(v, out, ctx); !s) return std::move(s).error();
  warn_ignored(ignored);
  return out;
}

JsonResult<std::vector<OpValues>> read_list(const JsonValue& v) {
  std::vector<OpValues> steps;
  IgnoredKeys ignored;
  if (auto s = read_value(v, steps, ReadCtx{v.start, false, &ignored}); !s) {
    return std::move(s).error();
  }
  warn_ignored(ignored);
  return steps;
}

}  // namespace

std::span<const Field<NewFileFormat>> FieldTable<NewFileFormat>::fields() {
  using V = NewFileFormat;
  static constexpr std::array fields{
      field<&V::steps>("steps", Presence::Required),
      field<&V::kind>("kind", Presence::Optional),
      field<&V::version>("version", Presence::Optional),
  };
  return fields;
}

JsonResult<NewFileFormat> NewFileFormat::deserialize(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return std::move(value).error();
  return read_wrapper(*value);
}

JsonResult<NewFileFormat> NewFileFormat::deserialize(corvel::ByteSource& source) {
  auto text = read_json_text(source);
  if (!text) return std::move(text).error();
  return deserialize(*text);
}

bool NewFileFormat::is_from_newer_version() const {
  return kind && *kind == kStepsFileKind && version && !version->empty() && version->front() > 1;
}

JsonResult<std::vector<OpValues>> read_steps_list(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return std::move(value).error();
  return read_list(*value);
}

JsonResult<std::vector<OpValues>> read_steps_list(corvel::ByteSource& source) {
  auto text = read_json_text(source);
  if (!text) return std::move(text).error();
  return read_steps_list(*text);
}

corvel::Result<void> write_steps_json(std::span<const OpValues> steps, JsonWriter& w) {
  w.begin_array();
  for (const OpValues& step : steps) step.serialize(w);
  w.end_array();
  return corvel::ok();
}

corvel::Result<void> write_steps_json(std::span<const OpValues> steps, corvel::ByteSink& sink,
                                      std::string indent) {
  JsonWriter w(std::move(indent));
  if (auto s = write_steps_json(steps, w); !s) return s;
  return sink.write(w.text());
}

}  // namespace ops
