#include "system/kept_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;

// The file a path names, links followed, as the file system tells files
// apart; none when it names nothing.
std::optional<std::pair<dev_t, ino_t>> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair<dev_t, ino_t>{st.st_dev, st.st_ino};
}

// Keeps the first index of each key.
template <typename Key>
void note(std::map<Key, std::size_t>& index, Key key, std::size_t i) {
  index.emplace(std::move(key), i);
}

}  // namespace

std::optional<fs::path> KeptFiles::normal_name(const fs::path& path) const {
  if (path.empty()) return std::nullopt;
  if (path.is_absolute()) return path.lexically_normal();
  if (!working_folder_) {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec) return std::nullopt;
    working_folder_ = std::move(folder);
  }
  return (*working_folder_ / path).lexically_normal();
}

KeptFiles::KeptFiles(std::span<const fs::path> paths) {
  for (const fs::path& path : paths) add(path);
}

void KeptFiles::add(fs::path path, std::string role) {
  const std::size_t i = files_.size();
  if (std::optional<fs::path> name = normal_name(path)) note(by_name_, std::move(*name), i);
  if (std::optional<FileId> id = file_id(path)) {
    note(by_file_, *id, i);
  } else {
    not_there_.push_back(i);
  }
  files_.push_back({std::move(path), std::move(role)});
}

KeptFiles::Probe KeptFiles::probe(const fs::path& target) const {
  return Probe{file_id(target), normal_name(target)};
}

const KeptFile* KeptFiles::find(const Probe& target) const {
  std::size_t first = files_.size();
  if (const std::optional<FileId>& id = target.file) {
    if (auto found = by_file_.find(*id); found != by_file_.end()) first = found->second;
    for (const std::size_t i : not_there_) {
      if (i >= first) break;
      if (file_id(files_[i].path) == id) first = i;
    }
  }
  if (const std::optional<fs::path>& name = target.name) {
    if (auto found = by_name_.find(*name); found != by_name_.end()) {
      first = std::min(first, found->second);
    }
  }
  return first < files_.size() ? &files_[first] : nullptr;
}

}  // namespace cli
