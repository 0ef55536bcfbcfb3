#pragma once
// The names of a run's outputs and of their JDF files: every one is chosen
// and checked before the run writes its first file, so that a name that is
// taken, or that two files of the command would share, refuses the run
// before anything of it is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "impose/command_files.h"

namespace cli {

// How a run names its outputs.
struct OutputNaming {
  std::optional<std::filesystem::path> out_path;  // -o
  bool cut_blocks = false;                        // -c: a JDF file beside each output
  // The run's input as shown, when the command has several runs: the roles
  // of its outputs name it ("the output of b.pdf").
  std::string run_input;
};

// The names of a run's outputs, one for each of `sources` (the paths of the
// documents the steps left, which the default names are made from). With an
// out-path: the out-path, then further_output_path's names; any of them, or
// of their JDF files, that is taken on disk or is a file of `files` refuses
// the run, naming both roles; a name of `files.reserved` it shares is then
// withheld too (`files.withheld`). Without one: default_output_path's names,
// which pass over every name of `files`. The out-path and its JDF file were
// claimed before the first run (`files.reserved`) and are only checked
// again against the files kept and the disk. `split`: the run's steps hold
// a Split.
corvel::Result<std::vector<OutputName>> name_outputs(std::span<const std::filesystem::path> sources,
                                                     bool split, const OutputNaming& naming,
                                                     CommandFiles& files);

// The error that refuses `target` (in `role`) when it is the same file as one
// the command reads, has written or has claimed (refuse_kept_file), or when
// something has that name on disk (refuse_existing).
corvel::Result<void> refuse_taken(const std::filesystem::path& target, std::string_view role,
                                  const CommandFiles& files);

// Beside `name`: "<stem>-tavelkin.pdf", or while that is not `is_free`
// "<stem>-tavelkin-1.pdf", "-2" and so on.
corvel::Result<std::filesystem::path> default_output_path(
    const std::filesystem::path& name,
    const std::function<bool(const std::filesystem::path&)>& is_free);

// The k-th document (k >= 2) of a run with one out-path: "<stem>-k<ext>"
// beside it.
std::filesystem::path further_output_path(const std::filesystem::path& out_path, std::uint64_t k);

// The JDF file beside `output`: "<output>.jdf".
std::filesystem::path jdf_path(const std::filesystem::path& output);

}  // namespace cli
