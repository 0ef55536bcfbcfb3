#pragma once
// Reads what the outside tools say about pages, for comparison with the
// page model: page order from qpdf --show-pages.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_oracle.h"

namespace corvel::testing {

// The object numbers of the pages in the order qpdf lists them.
inline std::vector<std::uint32_t> qpdf_page_numbers(const std::filesystem::path& path) {
  const ToolRun run = run_tool("qpdf --show-pages " + quoted(path));
  std::vector<std::uint32_t> numbers;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "page 3: 12 0 R"
    if (line.rfind("page ", 0) != 0) continue;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    numbers.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(colon + 2))));
  }
  return numbers;
}

}  // namespace corvel::testing
