#pragma once
// Where the files the tests read lie: the project's folder (examples,
// documents, the tests' data), the shared folder and the built program.
// The build writes them into test_paths.txt at the top of the build folder;
// a test program finds that file above its own folder and reads it when it
// runs. They are not compiled in, so a clone in another folder compiles the
// tests to the same bytes and finds them in the compiler cache.
//
//   const std::string examples = testing::project_path("examples");

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace corvel::testing {

// test_paths.txt in the test program's folder or the nearest above it.
inline std::filesystem::path test_paths_file() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (; !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "test_paths.txt")) return dir / "test_paths.txt";
    if (dir == dir.root_path()) break;
  }
  throw std::runtime_error("no test_paths.txt in the build folder above the test program");
}

// The lines "name=path" of test_paths.txt, read once.
inline const std::map<std::string, std::string>& test_paths() {
  static const std::map<std::string, std::string> paths = [] {
    std::map<std::string, std::string> read;
    std::ifstream in(test_paths_file());
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) read[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return read;
  }();
  return paths;
}

inline std::string test_path(const std::string& name) {
  const auto& paths = test_paths();
  const auto found = paths.find(name);
  if (found == paths.end()) throw std::runtime_error("test_paths.txt names no " + name);
  return found->second;
}

// `part` inside the project's folder, such as "examples" or "cli/tests/data".
inline std::string project_path(std::string_view part) {
  return test_path("source") + "/" + std::string(part);
}

// The shared folder (corpus and font metrics); it may be absent.
inline std::string shared_dir() { return test_path("shared"); }

// The built tavelkin program.
inline std::string tavelkin_binary() { return test_path("tavelkin"); }

}  // namespace corvel::testing
