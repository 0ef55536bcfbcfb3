#include "impose/output_names.h"

#include <utility>

#include "impose/file_roles.h"
#include "system/replace_file.h"
#include "system/taken_names.h"
#include "text/path_display.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Output names counted past this many taken ones are given up: a folder
// with a million earlier outputs of one input is a loop, not a job.
constexpr std::uint64_t kMaxNameCandidates = 1'000'000;

// `target` taken by a file of the command, a name of the run planned before
// it, or a file on disk. The out-path and its JDF file skip `files.reserved`,
// where they were claimed themselves. A name nothing has on disk is none of
// the files by its real name alone, and is looked up once for all lists.
corvel::Result<void> refuse_for_run(const fs::path& target, std::string_view role,
                                    CommandFiles& files, const KeptFiles& planned,
                                    bool claimed_before, TakenNames& on_disk) {
  const bool there = on_disk.taken(target);
  const KeptFiles::Probe probe =
      there ? files.keep.probe(target) : files.keep.probe_unmade(target);
  if (auto refused = refuse_kept_file(target, files.keep, role, probe); !refused) return refused;
  if (!claimed_before) {
    if (const KeptFile* reserved = files.reserved.find(probe)) {
      files.withheld.add(reserved->path, reserved->role);
      return refuse_kept_file(target, files.reserved, role, probe);
    }
  }
  if (auto refused = refuse_kept_file(target, planned, role, probe); !refused) return refused;
  return there ? refuse_existing(target) : corvel::ok();
}

}  // namespace

corvel::Result<void> refuse_taken(const fs::path& target, std::string_view role,
                                  const CommandFiles& files) {
  for (const KeptFiles* claimed : {&files.keep, &files.reserved}) {
    if (auto refused = refuse_kept_file(target, *claimed, role); !refused) return refused;
  }
  return refuse_existing(target);
}

corvel::Result<std::vector<OutputName>> name_outputs(std::span<const fs::path> sources, bool split,
                                                     const OutputNaming& naming,
                                                     CommandFiles& files) {
  KeptFiles planned;
  // The names on disk as the run is named: its outputs are not written yet.
  TakenNames on_disk;
  // A default name is free when nothing has it on disk and it is none of the
  // files the command reads, has written or has claimed, nor a name given
  // earlier in this run; with -c, its JDF file's name must be free too.
  // Nothing having it, it is none of them by its real name alone.
  const auto is_free = [&](const fs::path& path) {
    if (on_disk.taken(path)) return false;
    const KeptFiles::Probe probe = files.keep.probe_unmade(path);
    return files.keep.find(probe) == nullptr && files.reserved.find(probe) == nullptr &&
           planned.find(probe) == nullptr;
  };
  const auto is_free_with_jdf = [&](const fs::path& path) {
    return is_free(path) && (!naming.cut_blocks || is_free(jdf_path(path)));
  };
  std::vector<OutputName> names;
  names.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    OutputName name;
    name.role = output_role(i + 1, sources.size(), split, naming.run_input);
    if (naming.out_path) {
      name.path = i == 0 ? *naming.out_path : further_output_path(*naming.out_path, i + 1);
      const bool claimed_before = i == 0;
      if (auto refused =
              refuse_for_run(name.path, name.role, files, planned, claimed_before, on_disk);
          !refused) {
        return std::move(refused).error();
      }
      if (naming.cut_blocks) {
        auto refused = refuse_for_run(jdf_path(name.path), jdf_role(name.role), files, planned,
                                      claimed_before, on_disk);
        if (!refused) return std::move(refused).error();
      }
    } else {
      auto chosen = default_output_path(sources[i], is_free_with_jdf);
      if (!chosen) return std::move(chosen).error();
      name.path = std::move(*chosen);
    }
    if (naming.cut_blocks) {
      name.jdf = jdf_path(name.path);
      planned.add_unmade(*name.jdf, jdf_role(name.role));
    }
    planned.add_unmade(name.path, name.role);
    names.push_back(std::move(name));
  }
  return names;
}

corvel::Result<fs::path> default_output_path(const fs::path& name,
                                             const std::function<bool(const fs::path&)>& is_free) {
  const std::string stem = name.has_filename() ? name.filename().stem().native() : std::string();
  for (std::uint64_t n = 0; n < kMaxNameCandidates; ++n) {
    std::string file =
        stem + (n == 0 ? "-tavelkin.pdf" : "-tavelkin-" + std::to_string(n) + ".pdf");
    fs::path candidate = name;
    candidate.replace_filename(file);
    if (is_free(candidate)) return candidate;
  }
  return corvel::Error::io(corvel::ErrorKind::AlreadyExists,
                           "No free output name beside " + corvel::path_display(name));
}

fs::path further_output_path(const fs::path& out_path, std::uint64_t k) {
  fs::path path = out_path;
  path.replace_filename(out_path.filename().stem().native() + "-" + std::to_string(k) +
                        out_path.filename().extension().native());
  return path;
}

fs::path jdf_path(const fs::path& output) {
  fs::path path = output;
  path += ".jdf";
  return path;
}

}  // namespace cli
