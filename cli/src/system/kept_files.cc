#include "system/kept_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

namespace {

// The folder of an absolute path that real_name resolves, and whether the
// path names that folder itself (no last name of its own).
std::pair<fs::path, bool> folder_of(const fs::path& absolute) {
  const fs::path name = absolute.filename();
  const bool names_a_folder = name.empty() || name == "." || name == "..";
  return {names_a_folder ? absolute : absolute.parent_path(), names_a_folder};
}

// The real path of a folder, links and "." and ".." resolved; a folder on
// the way that cannot be looked up leaves it as written.
fs::path real_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  if (ec) return folder.lexically_normal();
  return real;
}

// real_name of a path already made absolute, its folder resolved by
// `resolve`. Only the folder is resolved: the last name may not exist yet,
// and one that does (a link too) is told apart by the file it is.
template <typename Resolve>
fs::path real_name_of_absolute(const fs::path& absolute, Resolve&& resolve) {
  const auto [folder, names_a_folder] = folder_of(absolute);
  fs::path real = resolve(folder);
  if (!names_a_folder) real /= absolute.filename();
  return real;
}

}  // namespace

std::optional<fs::path> real_name(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  return real_name_of_absolute(absolute, real_folder);
}

namespace {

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

std::optional<fs::path> KeptFiles::real_name_of(const fs::path& path) const {
  if (path.empty()) return std::nullopt;
  const auto resolve = [this](const fs::path& folder) -> const fs::path& {
    auto [found, fresh] = real_folders_.try_emplace(folder);
    if (fresh) found->second = real_folder(folder);
    return found->second;
  };
  if (path.is_absolute()) return real_name_of_absolute(path, resolve);
  if (!working_folder_) {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec) return std::nullopt;
    working_folder_ = std::move(folder);
  }
  return real_name_of_absolute(*working_folder_ / path, resolve);
}

KeptFiles::KeptFiles(std::span<const fs::path> paths) {
  for (const fs::path& path : paths) add(path);
}

void KeptFiles::add(fs::path path, std::string role) {
  const std::size_t i = files_.size();
  if (std::optional<fs::path> name = real_name_of(path)) note(by_name_, std::move(*name), i);
  if (std::optional<FileId> id = file_id(path)) {
    note(by_file_, *id, i);
  } else {
    not_there_.push_back(i);
  }
  files_.push_back({std::move(path), std::move(role)});
}

void KeptFiles::add_made(fs::path path, std::string role, FileId made) {
  const std::size_t i = files_.size();
  if (std::optional<fs::path> name = real_name_of(path)) note(by_name_, std::move(*name), i);
  note(by_file_, made, i);
  files_.push_back({std::move(path), std::move(role)});
}

void KeptFiles::add_unmade(fs::path path, std::string role) {
  const std::size_t i = files_.size();
  if (std::optional<fs::path> name = real_name_of(path)) note(by_name_, std::move(*name), i);
  files_.push_back({std::move(path), std::move(role)});
}

KeptFiles::Probe KeptFiles::probe_unmade(const fs::path& target) const {
  return Probe{std::nullopt, real_name_of(target)};
}

KeptFiles::Probe KeptFiles::probe(const fs::path& target) const {
  return Probe{file_id(target), real_name_of(target)};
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
