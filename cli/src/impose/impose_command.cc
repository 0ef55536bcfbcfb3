#include "impose/impose_command.h"

#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cli_error.h"
#include "console/error_report.h"
#include "system/replace_file.h"
#include "console/console_out.h"
#include "jdf/jdf_writer.h"
#include "logging/log.h"
#include "impose/manifest_file.h"
#include "system/memory_guard.h"
#include "impose/read_steps.h"
#include "files/save_files.h"
#include "text/utf8.h"
#include "text/path_display.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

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

// One JDF file per out file; a failure is noted and the next file written.
void write_jdf_files(const AppInfo& info, ops::Manifest& manifest, CommandFiles& files,
                     std::optional<corvel::Error>& first) {
  for (std::size_t i = 0; i < manifest.out_files.size(); ++i) {
    ops::OutFile& out = manifest.out_files[i];
    fs::path path = files.outputs[i];
    path += ".jdf";
    auto written = write_jdf_file(path, out, jdf_timestamp(), info.version, files.keep);
    if (written) {
      out.jdf_file_path = corvel::utf8_lossy(path.native());
      files.keep.add(std::move(path));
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
  if (command.steps && *command.steps != kStdinArgument) files.keep.add(*command.steps);
  for (const std::string& doc : command.docs) files.keep.add(doc);
  if (reading == nullptr) return;
  for (const ops::OpValues& step : reading->steps) {
    if (std::optional<std::string> path = step.extra_file_path()) files.keep.add(*path);
  }
}

// The targets known before the runs (the out-paths, the manifest and the
// out-paths' JDF files) are checked before anything is written, so that a
// command refused for one of them writes nothing.
corvel::Result<void> check_targets(const CommandLine& command, const StepsReading* reading,
                                   CommandFiles& files) {
  KeptFiles taken = files.keep;
  // The out-paths the runs use: one per input, or the first for a run over
  // all inputs; none when the steps cannot be read.
  std::size_t used = 0;
  if (reading != nullptr) {
    used = runs_over_all_inputs(reading->steps) ? 1 : command.docs.size();
  }
  const std::span<const std::string> outs(command.out_paths.data(),
                                          std::min(used, command.out_paths.size()));
  for (const std::string& out : outs) {
    if (auto refused = refuse_kept_file(out, files.keep); !refused) return refused;
    if (auto refused = refuse_existing(out); !refused) return refused;
    taken.add(out);
  }
  if (command.manifest) {
    auto target = writable_target(*command.manifest, taken);
    if (!target) return std::move(target).error();
    taken.add(*command.manifest);
    files.reserved.emplace_back(*command.manifest);
  }
  if (!command.cut_blocks) return corvel::ok();
  for (const std::string& out : outs) {
    fs::path jdf(out);
    jdf += ".jdf";
    auto target = writable_target(jdf, taken);
    if (!target) return std::move(target).error();
  }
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
  if (runs_over_all_inputs(reading.steps)) {
    RunRequest run = base;
    run.inputs.assign(command.docs.begin(), command.docs.end());
    if (!command.out_paths.empty()) run.out_path = command.out_paths.front();
    return carry_out(std::move(run), manifest, files);
  }
  for (std::size_t i = 0; i < command.docs.size(); ++i) {
    RunRequest run = base;
    run.inputs.emplace_back(command.docs[i]);
    if (i < command.out_paths.size()) run.out_path = command.out_paths[i];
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
  if (command.manifest) {
    const fs::path path(*command.manifest);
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
