#pragma once
// Errors that say which step they come from. Every error that leaves a step
// gets the step, the document and the page where they are known in front of
// its outermost text, and the library's or the Part's own words stay
// unchanged behind them: "step 3 (Grid): book.pdf: columns and rows must be
// at least 1 (columns 0, rows 0)", "step 1 (Booklet): book.pdf: encrypted",
// "step 1 (Resize): book.pdf: page 2: /CropBox" with the library's text as
// its cause. The routine that reads several documents names the one at
// fault (in_file); the runner names the document it handed on, unless a
// file is named already, and then the step. A step's own refusals are
// marked with corvel::Error::for_step, so that a page loop does not take
// them for faults of its page. A step's warnings name the same three, in
// the same words.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "steps/step_model.h"

namespace ops {

// An error met in the document read from `path`, with the file named before
// its outermost text once (corvel::Error::name_file); an empty path names
// nothing.
corvel::Error in_file(corvel::Error error, const std::filesystem::path& path);

// An invalid-input refusal of the step that is running.
corvel::Error step_refusal(std::string text);

// "step 3 (Grid)", the step counted from 1.
std::string step_label(std::size_t index, StepKind kind);

// Whether a text already starts with a step label.
bool names_a_step(std::string_view text);

// The error of step `index` (counted from 0): the step's label in front of
// its outermost text, unless that text already names a step.
corvel::Error name_step(corvel::Error error, std::size_t index, StepKind kind);

// A warning of step `index` (counted from 0) about the document read from
// `path`, named as its errors are: "step 1 (Booklet): book.pdf: page 3: "
// and `text`, the page (counted from 0) where there is one. An empty path
// names no file.
std::string step_warning(std::size_t index, StepKind kind, const std::filesystem::path& path,
                         std::optional<std::uint64_t> page, std::string_view text);

}  // namespace ops
