#pragma once
// The files a command may not write over (its inputs, its steps file, the
// steps' second files and every file it wrote), found again by name or by
// file however many there are: a Split into a hundred thousand parts checks
// each new name against all of them.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace cli {

class KeptFiles {
 public:
  KeptFiles() = default;
  KeptFiles(std::span<const std::filesystem::path> paths);  // NOLINT: a list of paths is one
  KeptFiles(const std::vector<std::filesystem::path>& paths)  // NOLINT
      : KeptFiles(std::span<const std::filesystem::path>(paths)) {}

  void add(std::filesystem::path path);

  // The first kept path that is the same file as `target` (same_file in
  // replace_file.h), or null.
  const std::filesystem::path* same_as(const std::filesystem::path& target) const;

  std::span<const std::filesystem::path> paths() const { return paths_; }

 private:
  using FileId = std::pair<dev_t, ino_t>;

  std::vector<std::filesystem::path> paths_;
  // Each path's absolute name with "." and ".." resolved, and the file it
  // named when it was added; the first index of each.
  std::map<std::filesystem::path, std::size_t> by_name_;
  std::map<FileId, std::size_t> by_file_;
  // Paths that named no file when added: compared one by one, as the file
  // may have come since.
  std::vector<std::size_t> not_there_;
};

}  // namespace cli
