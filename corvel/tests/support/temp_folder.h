#pragma once
// A folder of one test's own under the system's temporary folder (TMPDIR
// when set): its name is made unique when it is created, so two runs of the
// suite on one machine, or two tests side by side, never share a file, and
// the folder goes with everything in it when the test is done.
//
//   const testing::TempFolder dir("rename");
//   write(dir / "a.pdf", bytes);

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvel::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& label = "test") {
    std::string name =
        (std::filesystem::temp_directory_path() / ("tavelkin_" + label + "_XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + name);
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvel::testing
