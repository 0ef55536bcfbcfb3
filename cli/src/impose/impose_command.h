#pragma once
// The impose command: reads the steps, forms the runs (one per input, or
// one over all inputs when a step is Nest or Merge), prints a "Reading"
// and a "Wrote" line per run, and afterwards writes the JDF cutting files
// and the manifest that were asked for. Every name a run writes is checked
// before its first write (output_names.h). The first error ends the command.

#include <filesystem>
#include <optional>
#include <string>

#include "program/app_info.h"
#include "program/command_line.h"
#include "errors/result.h"
#include "impose/imposing_run.h"
#include "impose/read_steps.h"
#include "manifest/manifest.h"

namespace cli {

corvel::Result<void> impose_command(const AppInfo& info, const CommandLine& command);

// The runs of the command, carried out in order; the first failing run ends
// it. Out files of the runs before stay in `manifest`.
corvel::Result<void> run_impose(const CommandLine& command, const StepsReading& reading,
                                ops::Manifest& manifest, CommandFiles& files);

// The local time as "%Y-%m-%dT%H:%M:%S".
std::string jdf_timestamp();

}  // namespace cli
