#pragma once
// Reading the steps named on the command line: from a file (the bare array,
// or after a data error the wrapper object, refused when a newer version of
// the program wrote it) or from standard input (the bare array only).

#include <filesystem>
#include <optional>
#include <vector>

#include "program/command_line.h"
#include "steps/step_model.h"
#include "errors/result.h"

namespace cli {

// The value of the steps argument that reads standard input.
inline constexpr std::string_view kStdinArgument = "stdin";

struct StepsReading {
  std::vector<ops::OpValues> steps;  // in file order
  // The canonical folder of the steps file, onto which relative file names in
  // the steps are joined; absent for standard input and for a pipe.
  std::optional<std::filesystem::path> folder;
};

corvel::Result<StepsReading> read_steps(const CommandLine& command);

}  // namespace cli
