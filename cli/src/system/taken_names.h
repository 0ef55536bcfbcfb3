#pragma once
// Which names of a folder are taken, for a command that looks for free
// names by the thousand: a split into 8,000 parts asks about 8,000 names in
// one folder, and reading the folder's list of names once costs less than
// asking the system about each name that is not there.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace cli {

class TakenNames {
 public:
  // Whether something (a file, a folder, a link, also one to nothing) has
  // the name `path`, as path_is_taken (replace_file.h) tells. The first
  // few names of a folder are asked about one by one; after them its list
  // of names is read once and answers the rest. A folder whose list cannot
  // be read, or holds more than kMaxListed names, is asked name by name.
  // The answer is as of the asking or the listing: whoever then makes the
  // file must still refuse a name taken since.
  bool taken(const std::filesystem::path& path);

  // Names asked about one by one in a folder before its list is read.
  static constexpr std::size_t kAskedSingly = 16;
  // The most names of a folder held: beyond, the folder is asked name by
  // name, so a huge shared folder costs no memory here.
  static constexpr std::size_t kMaxListed = 100'000;

 private:
  struct Folder {
    std::size_t asked = 0;
    bool listed = false;  // `names` holds the whole list
    bool unlisted = false;  // its list could not be read or was too long
    std::unordered_set<std::string> names;
  };
  std::map<std::filesystem::path, Folder> folders_;
};

}  // namespace cli
