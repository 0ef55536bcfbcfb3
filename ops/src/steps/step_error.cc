/*
 * Builds the texts that say where an error or a warning arose, and puts them in front of the
 * library's own words. name_step relies on names_a_step to avoid a second label, and that check
 * parses the format step_label produces, so the two must change together.
 */
#include "steps/step_error.h"

#include <cctype>
#include <utility>

#include "pdf/pages/page_fault.h"
#include "text/path_display.h"

namespace ops {

corvel::Error in_file(corvel::Error error, const std::filesystem::path& path) {
  error.name_file(corvel::path_display(path));
  return error;
}

std::string step_warning(std::size_t index, StepKind kind, const std::filesystem::path& path,
                         std::optional<std::uint64_t> page, std::string_view text) {
  std::string line = step_label(index, kind) + ": ";
  if (!path.empty()) line += corvel::path_display(path) + ": ";
  if (page) line += corvel::pdf::page_label(*page) + ": ";
  line += text;
  return line;
}

corvel::Error step_refusal(std::string text) {
  return corvel::Error::io(corvel::ErrorKind::InvalidInput, std::move(text)).for_step();
}

std::string step_label(std::size_t index, StepKind kind) {
  return "step " + std::to_string(index + 1) + " (" +
         std::string(kStepKindNames[static_cast<std::size_t>(kind)]) + ")";
}

// In "step 12 (Grid): x" the digits end at 7, "): " is found at 13, and the four characters from 9
// are the kind. The kind must be a known name, so text such as "step 2 (of 3): " does not count.
bool names_a_step(std::string_view text) {
  constexpr std::string_view kStart = "step ";
  if (text.substr(0, kStart.size()) != kStart) return false;
  std::size_t i = kStart.size();
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
  if (i == digits || text.substr(i, 2) != " (") return false;
  const std::size_t close = text.find("): ", i);
  if (close == std::string_view::npos) return false;
  const std::string_view kind = text.substr(i + 2, close - i - 2);
  for (std::string_view name : kStepKindNames) {
    if (name == kind) return true;
  }
  return false;
}

corvel::Error name_step(corvel::Error error, std::size_t index, StepKind kind) {
  if (!names_a_step(error.outermost())) error.prefix_outermost(step_label(index, kind));
  // The mark is dropped even when the label was already there.
  error.clear_for_step();
  return error;
}

}  // namespace ops
