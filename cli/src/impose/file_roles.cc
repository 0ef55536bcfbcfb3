/*
 * Pure text builders for naming files in messages; jdf_role wraps a finished output_role, so any
 * run input named there carries through.
 */
#include "impose/file_roles.h"

namespace cli {

std::string input_role(std::size_t k, std::size_t count) {
  if (count == 1) return "the input";
  return "input " + std::to_string(k);
}

std::string step_file_role(std::size_t number, std::string_view kind) {
  return "the file of step " + std::to_string(number) + " (" + std::string(kind) + ")";
}

std::string output_role(std::size_t k, std::size_t count, bool split, std::string_view run_input) {
  std::string role;
  // Tested before split, so a Split yielding one part is "the output", not "part 1 of the Split".
  if (count == 1) {
    role = "the output";
  } else if (split) {
    role = "part " + std::to_string(k) + " of the Split";
  } else {
    role = "output " + std::to_string(k);
  }
  if (!run_input.empty()) role += " of " + std::string(run_input);
  return role;
}

std::string jdf_role(std::string_view output_role) {
  return "the JDF file of " + std::string(output_role);
}

}  // namespace cli
