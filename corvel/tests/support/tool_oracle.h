#pragma once
// Runs an outside PDF tool on a file and hands back its exit status and
// output, so tests can check written files with an independent reader.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace corvel::testing {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline ToolRun run_tool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// qpdf --check: 0 means no errors and no warnings.
inline ToolRun qpdf_check(const std::filesystem::path& path) {
  return run_tool("qpdf --check " + quoted(path));
}

// A fresh, empty folder of its own for one test (`name` labels it), removed
// when the test program ends: under ctest every test is a program of its own.
inline std::filesystem::path fresh_dir(const std::string& name) {
  static std::vector<std::unique_ptr<TempFolder>> folders;
  folders.push_back(std::make_unique<TempFolder>("save_" + name));
  return folders.back()->path();
}

}  // namespace corvel::testing
