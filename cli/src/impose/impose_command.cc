#include "impose/impose_command.h"

#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cli_error.h"
#include "console/error_report.h"
#include "console/user_warnings.h"
#include "system/replace_file.h"
#include "console/console_out.h"
#include "jdf/jdf_writer.h"
#include "logging/log.h"
#include "impose/file_roles.h"
#include "impose/manifest_file.h"
#include "impose/output_names.h"
#include "system/memory_guard.h"
#include "impose/read_steps.h"
#include "impose/target_folder.h"
#include "files/save_files.h"
#include "text/utf8.h"
#include "text/path_display.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "tavelkin::impose";

bool runs_over_all_inputs(const std::vector<ops::OpValues>& steps) {
  for (const ops::OpValues& step : steps) {
    if (step.kind() == ops::StepKind::Nest || step.kind() == ops::StepKind::Merge) return true;
  }
  return false;
}

// What a run wrote, as the line that says it.
std::string wrote_line(const std::vector<fs::path>& saved) {
  if (saved.empty()) {
    // Only a Split of a document without pages leaves no document; "Wrote ."
    // would read as a file written.
    return "Wrote no file: the steps left no document to save (a Split of a document without "
           "pages makes no part).\n";
  }
  std::string line = "Wrote ";
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i > 0) line += ',';
    line += corvel::path_display(saved[i]);
  }
  return line + ".\n";
}

// The files that needed repairs are said once the run is over, after what
// it wrote, or before the error that ended it.
corvel::Result<void> carry_out(RunRequest request, ops::Manifest& manifest, CommandFiles& files) {
  auto printed = print("Reading " + corvel::path_display(request.inputs.front()) + "...\n");
  if (!printed) return printed;
  InputRepairs repairs;
  auto saved = guard_memory<std::vector<fs::path>>(
      "imposing " + corvel::path_display(request.inputs.front()),
      [&] { return impose_one_input(request, manifest, files, repairs); });
  if (!saved) {
    repairs.report();
    return std::move(saved).error();
  }
  printed = print(wrote_line(*saved));
  repairs.report();
  return printed;
}

// One JDF file per out file, at the name claimed for it before its run, but
// for one a run was refused for sharing; a failure is noted and the next
// file written.
void write_jdf_files(const AppInfo& info, ops::Manifest& manifest, CommandFiles& files,
                     std::optional<corvel::Error>& first) {
  for (std::size_t i = 0; i < manifest.out_files.size(); ++i) {
    ops::OutFile& out = manifest.out_files[i];
    const OutputName& output = files.outputs[i];
    if (!output.jdf) continue;
    if (!files.withheld.files().empty() && files.withheld.find(*output.jdf) != nullptr) continue;
    auto written = write_jdf_file(*output.jdf, out, jdf_timestamp(), info.version);
    if (written) {
      out.jdf_file_path = corvel::utf8_lossy(output.jdf->native());
      files.keep.add(*output.jdf, jdf_role(output.role));
      if (corvel::logging::log_takes(corvel::logging::Level::Info)) {
        corvel::logging::info(kLog, "Wrote " + corvel::path_display(*output.jdf));
      }
      continue;
    }
    manifest.errors.push_back(written.error().outermost());
    if (!first) first = std::move(written).error();
  }
}

// Every file the command may read is kept from the start, before any run:
// no output, manifest or JDF file may be written over one of them.
void protect_read_files(const CommandLine& command, const StepsReading* reading,
                        CommandFiles& files) {
  if (command.steps && *command.steps != kStdinArgument) {
    files.keep.add(*command.steps, std::string(kStepsFileRole));
  }
  for (std::size_t i = 0; i < command.docs.size(); ++i) {
    files.keep.add(command.docs[i], input_role(i + 1, command.docs.size()));
  }
  if (reading == nullptr) return;
  for (std::size_t i = 0; i < reading->steps.size(); ++i) {
    const ops::OpValues& step = reading->steps[i];
    if (std::optional<std::string> path = step.extra_file_path()) {
      files.keep.add(*path, step_file_role(i + 1, step.kind_name()));
    }
  }
}

// With several runs, each names its input in the roles of its outputs.
std::string run_input(const CommandLine& command, const std::vector<ops::OpValues>& steps,
                      std::size_t run) {
  if (command.docs.size() < 2 || runs_over_all_inputs(steps)) return {};
  return corvel::path_display(command.docs[run]);
}

// The targets known before the runs (the out-paths, the manifest and the
// out-paths' JDF files) are checked before anything is written, so that a
// command refused for one of them writes nothing, and are claimed: no run
// names another output or JDF file as one of them.
corvel::Result<void> check_targets(const CommandLine& command, const StepsReading* reading,
                                   CommandFiles& files) {
  // The out-paths the runs use: one per input, or the first for a run over
  // all inputs; none when the steps cannot be read.
  std::vector<OutputName> outs;
  if (reading != nullptr) {
    const std::size_t runs = runs_over_all_inputs(reading->steps) ? 1 : command.docs.size();
    for (std::size_t i = 0; i < std::min(runs, command.out_paths.size()); ++i) {
      outs.push_back({command.out_paths[i],
                      output_role(1, 1, false, run_input(command, reading->steps, i)),
                      {}});
    }
  }
  for (const OutputName& out : outs) {
    if (auto refused = refuse_taken(out.path, out.role, files); !refused) return refused;
    files.reserved.add(out.path, out.role);
  }
  if (command.manifest) {
    const fs::path manifest(*command.manifest);
    for (const KeptFiles* claimed : {&files.keep, &files.reserved}) {
      auto refused = refuse_kept_file(manifest, *claimed, kManifestRole);
      if (!refused) return refused;
    }
    files.reserved.add(manifest, std::string(kManifestRole));
  }
  for (std::size_t i = 0; command.cut_blocks && i < outs.size(); ++i) {
    const fs::path jdf = jdf_path(outs[i].path);
    const std::string role = jdf_role(outs[i].role);
    if (auto refused = refuse_taken(jdf, role, files); !refused) return refused;
    files.reserved.add(jdf, role);
  }
  // The folders the out-paths are made in (with their further outputs and
  // JDF files), so that a run of many minutes does not end unwritten.
  for (const OutputName& out : outs) {
    if (auto folder = require_writable_folder(out.path, out.path, out.role); !folder) {
      return folder;
    }
  }
  // What the manifest would replace, and where it is made, once no other
  // file of the command has its name.
  if (command.manifest) return check_manifest_target(fs::path(*command.manifest));
  return corvel::ok();
}

void report_error(const corvel::Error& error) {
  const std::string report = format_error_report(error);
  std::fflush(stdout);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string jdf_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(text, n);
}

corvel::Result<void> run_impose(const CommandLine& command, const StepsReading& reading,
                                ops::Manifest& manifest, CommandFiles& files) {
  if (command.docs.empty()) return make_error(CliError::ReadDoc);
  RunRequest base;
  base.steps = reading.steps;
  base.steps_folder = reading.folder;
  base.naming.cut_blocks = command.cut_blocks;
  if (runs_over_all_inputs(reading.steps)) {
    RunRequest run = base;
    run.inputs.assign(command.docs.begin(), command.docs.end());
    if (!command.out_paths.empty()) run.naming.out_path = command.out_paths.front();
    return carry_out(std::move(run), manifest, files);
  }
  for (std::size_t i = 0; i < command.docs.size(); ++i) {
    RunRequest run = base;
    run.inputs.emplace_back(command.docs[i]);
    if (i < command.out_paths.size()) run.naming.out_path = command.out_paths[i];
    run.naming.run_input = run_input(command, reading.steps, i);
    auto done = carry_out(std::move(run), manifest, files);
    if (!done) return done;
  }
  return corvel::ok();
}

corvel::Result<void> impose_command(const AppInfo& info, const CommandLine& command) {
  ops::Manifest manifest;
  CommandFiles files;
  auto reading = read_steps(command);
  protect_read_files(command, reading ? &*reading : nullptr, files);
  if (auto refused = check_targets(command, reading ? &*reading : nullptr, files); !refused) {
    return refused;
  }

  std::optional<corvel::Error> first;
  corvel::Result<void> ran = reading ? run_impose(command, *reading, manifest, files)
                                     : corvel::Result<void>(std::move(reading).error());
  if (!ran) {
    manifest.errors.push_back(ran.error().outermost());
    first = std::move(ran).error();
  }
  if (command.cut_blocks) write_jdf_files(info, manifest, files, first);
  // A manifest that a run was refused for sharing its name stays unwritten,
  // as the refusal says.
  if (command.manifest && files.withheld.find(*command.manifest) == nullptr) {
    const fs::path path(*command.manifest);
    // The warnings as standard error (or the log) showed them, in order.
    manifest.warnings = shown_user_warnings();
    auto written = write_manifest_file(path, manifest, files.keep);
    if (!written) {
      // Both failures are shown: the run's first, then the manifest's.
      if (first) report_error(*first);
      return std::move(written).error().context("Writing manifest to " +
                                                corvel::path_display(path));
    }
    auto printed = print("Wrote manifest to " + corvel::path_display(path) + "\n");
    if (!printed) return printed;
  }
  if (first) return std::move(*first);
  return corvel::ok();
}

}  // namespace cli
