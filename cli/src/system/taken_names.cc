#include "system/taken_names.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "system/replace_file.h"

namespace cli {
namespace {

// The names in `folder` ("." and ".." aside), or none when it cannot be
// read whole or holds more than `limit` names.
std::optional<std::unordered_set<std::string>> list_names(const std::filesystem::path& folder,
                                                          std::size_t limit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(
      ::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
  if (!dir) return std::nullopt;
  std::unordered_set<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (names.size() == limit) return std::nullopt;
    names.emplace(name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

}  // namespace

bool TakenNames::taken(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // A path without a name of its own ("d/", "..") is asked about as it is.
  if (name.empty() || name == "." || name == "..") return path_is_taken(path);
  Folder& folder = folders_[path.parent_path()];
  if (!folder.listed && !folder.unlisted && ++folder.asked > kAskedSingly) {
    if (auto names = list_names(path.parent_path(), kMaxListed)) {
      folder.names = std::move(*names);
      folder.listed = true;
    } else {
      folder.unlisted = true;
    }
  }
  if (!folder.listed) return path_is_taken(path);
  return folder.names.contains(name.native());
}

}  // namespace cli
