#pragma once
// What an impose command has read, written and claimed so far: the files no
// output, manifest or JDF file of it may be written over, the names it will
// write later, and its saved outputs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/kept_files.h"

namespace cli {

struct OutputName {
  std::filesystem::path path;
  std::string role;                          // as a refusal names it (file_roles.h)
  std::optional<std::filesystem::path> jdf;  // with -c: its JDF file, "<path>.jdf"
};

struct CommandFiles {
  // The inputs, the steps file, the steps' second files and every file
  // written so far, each with its role.
  KeptFiles keep;
  // The names claimed before they are written, each with its role: the
  // out-paths (-o) and their JDF files and the manifest, claimed before the
  // first run, and the JDF files of the saved outputs, written after the
  // last. No output or JDF file of a run is given one of them.
  KeptFiles reserved;
  // The names of `reserved` that a run was refused for sharing: neither of
  // the two files is written, so the file a refusal names stays as it was.
  KeptFiles withheld;
  std::vector<OutputName> outputs;  // the saved outputs, one per manifest out file
};

}  // namespace cli
