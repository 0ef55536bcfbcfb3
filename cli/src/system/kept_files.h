#pragma once
// The files a command may not write over (its inputs, its steps file, the
// steps' second files and every file it wrote), found again by name or by
// file however many there are: a Split into a hundred thousand parts checks
// each new name against all of them. Each may carry its role in the command
// ("the input", "the manifest (-m)"), for refusals that name both files.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// The file that `path` names or will name, as a file that does not exist yet
// is told apart: its folder's real path, links and "." and ".." resolved,
// and its own name; `d/out.pdf` and `link-to-d/out.pdf` give the same. None
// when the working folder cannot be found.
std::optional<std::filesystem::path> real_name(const std::filesystem::path& path);

// A file as the file system tells files apart: its device and number.
using FileId = std::pair<dev_t, ino_t>;

struct KeptFile {
  std::filesystem::path path;
  std::string role;  // empty: none given
};

class KeptFiles {
 public:
  KeptFiles() = default;
  KeptFiles(std::span<const std::filesystem::path> paths);    // NOLINT: a list of paths is one
  KeptFiles(const std::vector<std::filesystem::path>& paths)  // NOLINT
      : KeptFiles(std::span<const std::filesystem::path>(paths)) {}

  void add(std::filesystem::path path, std::string role = {});
  // A file the command has just made as `path`, which is `made`: known
  // without asking the system again.
  void add_made(std::filesystem::path path, std::string role, FileId made);
  // A name nothing has yet, claimed for a file still to be made: it is the
  // same as another by its real_name alone.
  void add_unmade(std::filesystem::path path, std::string role);

  // What find() compares of a path: the file it names now and its
  // real_name. A path looked up in several lists is read once.
  struct Probe {
    std::optional<FileId> file;
    std::optional<std::filesystem::path> name;
  };
  Probe probe(const std::filesystem::path& target) const;
  // The probe of a name that nothing has (its folder's listing says so):
  // its real_name alone, without asking the system for the file.
  Probe probe_unmade(const std::filesystem::path& target) const;

  // The first kept file that is the same file as `target` (same_file in
  // replace_file.h), or null.
  const KeptFile* find(const std::filesystem::path& target) const { return find(probe(target)); }
  const KeptFile* find(const Probe& target) const;

  std::span<const KeptFile> files() const { return files_; }

 private:
  // real_name of `path`, relative to the working folder read once; none for
  // an empty path or without a working folder.
  std::optional<std::filesystem::path> real_name_of(const std::filesystem::path& path) const;

  // The working folder, read when a relative path first needs it: the
  // program never changes its folder, and a split into thousands of parts
  // would otherwise ask the system for it several times for every part.
  mutable std::optional<std::filesystem::path> working_folder_;
  // The real path of each folder resolved so far: the names of a split
  // into thousands of parts share one folder, which would otherwise be
  // looked up link by link for every name. The folders of one command do
  // not change while it names its files.
  mutable std::map<std::filesystem::path, std::filesystem::path> real_folders_;
  std::vector<KeptFile> files_;
  // Each path's real_name, and the file it named when it was added; the
  // first index of each.
  std::map<std::filesystem::path, std::size_t> by_name_;
  std::map<FileId, std::size_t> by_file_;
  // Paths that named no file when added: compared one by one, as the file
  // may have come since.
  std::vector<std::size_t> not_there_;
};

}  // namespace cli
