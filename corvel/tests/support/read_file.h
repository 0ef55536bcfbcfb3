#pragma once
// The whole content of a file, for tests that check what was written.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvel::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace corvel::testing
