#include "impose/read_steps.h"

#include <stdlib.h>

#include <memory>

#include "console/cli_error.h"
#include "system/file_source.h"
#include "files/save_files.h"
#include "logging/log.h"
#include "steps/step_value_limits.h"
#include "steps/json_parser.h"
#include "steps/steps_file.h"
#include "text/path_display.h"
#include "impose/text_start_source.h"

namespace cli {
namespace {

constexpr std::string_view kLogTarget = "cli::read_steps";

// The reader's message for a text that begins with a byte order mark is
// "expected value at line 1 column 1", which does not say what to mend.
corvel::Error first_reading_failure(const ops::JsonError& fault, const TextStartSource& start,
                                    std::string_view what) {
  corvel::Error error = fault.to_error();
  if (start.begins_with_byte_order_mark()) {
    error.add_context(std::string(what) +
                      " begins with a UTF-8 byte order mark, which JSON does not allow: "
                      "save it without one");
  }
  return error;
}

// A list with one faulty step is read a second time as the wrapper, whose
// message ("invalid type: map, expected a sequence") only says that the file
// is a list; the list's own fault, the one to mend, follows it: the step and
// the key, then the reader's text as the last cause.
corvel::Error wrapper_failure(const ops::JsonError& fault, const ops::JsonError* list_fault) {
  if (list_fault == nullptr || fault.category() == ops::JsonErrorCategory::Io) {
    return fault.to_error();
  }
  corvel::Error error = list_fault->to_error();
  error.prefix_outermost("as a list of steps");
  error.add_context(fault.message());
  return error;
}

corvel::Result<StepsReading> read_from_stdin() {
  FileSource source = FileSource::standard_input();
  TextStartSource start(source);
  auto steps = ops::read_steps_list(start);
  if (!steps) return first_reading_failure(steps.error(), start, "the input");
  return StepsReading{std::move(*steps), std::nullopt};
}

// The file read as the bare array, then, after a data error, as the
// wrapper. The text is read once and both readings parse it from memory, so
// that a pipe (`-j /dev/stdin`, `-j <(...)`), which cannot be read twice,
// takes either shape; the reader bounds the text as it reads it.
corvel::Result<std::vector<ops::OpValues>> read_from_file(FileSource& file,
                                                          const std::string& shown) {
  TextStartSource start(file);
  auto text = ops::read_json_text(start);
  if (!text) {
    return first_reading_failure(text.error(), start, "the file").context("Reading " + shown);
  }
  auto list = ops::read_steps_list(*text);
  if (list) return std::move(*list);
  if (!list.error().is_data()) {
    return first_reading_failure(list.error(), start, "the file").context("Reading " + shown);
  }

  auto wrapper = ops::NewFileFormat::deserialize(*text);
  if (!wrapper) {
    const ops::JsonError* list_fault = start.first_value_is_list() ? &list.error() : nullptr;
    return wrapper_failure(wrapper.error(), list_fault).context("Reading new " + shown);
  }
  if (wrapper->is_from_newer_version()) {
    return make_error(CliError::JsonIsNewer).context("Reading " + shown);
  }
  return std::move(wrapper->steps);
}

// The steps as the file or standard input gives them.
corvel::Result<StepsReading> read_steps_as_written(const CommandLine& command) {
  if (!command.steps) return make_error(CliError::ReadParams);
  const std::string& path = *command.steps;
  if (path == kStdinArgument) return read_from_stdin();

  // The path is opened as given: /dev/stdin or /dev/fd/63 from a pipe
  // resolves to a link text ("pipe:[N]") that names no file.
  const std::string shown = corvel::path_display(path);
  corvel::Result<FileSource> file = FileSource::open(path);
  if (!file) return std::move(file).error().context("Opening " + shown);
  // A steps file without a canonical path (a pipe) has no folder, as
  // standard input has none.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  std::optional<std::filesystem::path> folder;
  if (resolved) {
    const std::filesystem::path canonical(resolved.get());
    if (canonical.has_parent_path()) folder = canonical.parent_path();
  }

  corvel::Result<std::vector<ops::OpValues>> steps = read_from_file(*file, shown);
  if (!steps) return std::move(steps).error();
  corvel::logging::debug(kLogTarget, "Read " + std::to_string(steps->size()) +
                                         (steps->size() == 1 ? " step" : " steps") + " from " +
                                         shown);
  return StepsReading{std::move(*steps), std::move(folder)};
}

}  // namespace

corvel::Result<StepsReading> read_steps(const CommandLine& command) {
  auto reading = read_steps_as_written(command);
  if (!reading) return reading;
  // Values that would put numbers into pages that readers cannot read back
  // are refused before any input is opened.
  if (auto checked = ops::check_steps_values(reading->steps); !checked) {
    return std::move(checked).error();
  }
  return reading;
}

}  // namespace cli
