#pragma once
// Reads what the outside tools say about pages, for comparison with the
// page model: page order from qpdf --show-pages.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The text pdftotext finds on one page (1-based).
inline std::string page_text(const std::filesystem::path& path, int page) {
  const std::string n = std::to_string(page);
  return run_tool("pdftotext -q -f " + n + " -l " + n + " -layout " + quoted(path) + " -").output;
}

// The text pdftotext finds on every page, one entry per page (the tool
// ends each page with a form feed).
inline std::vector<std::string> page_texts(const std::filesystem::path& path) {
  const std::string all = run_tool("pdftotext -q -layout " + quoted(path) + " -").output;
  std::vector<std::string> pages;
  std::size_t from = 0;
  for (std::size_t feed; (feed = all.find('\f', from)) != std::string::npos; from = feed + 1) {
    pages.push_back(all.substr(from, feed - from));
  }
  return pages;
}

// The pages rendered by pdftoppm at `dpi` as one PPM per page, in order
// (the crop box of each when `crop_box`, else the media box); empty when
// the tool fails.
inline std::vector<std::string> page_pixels(const std::filesystem::path& path, int dpi,
                                            bool crop_box = false) {
  // Rendered in a scratch folder of this process: the file may lie in a
  // folder that is not ours to write (the shared corpus).
  const TempFolder dir("ppm");
  const ToolRun run = run_tool("pdftoppm -q -r " + std::to_string(dpi) + (crop_box ? " -cropbox " : " ") + quoted(path) + " " +
                               quoted(dir / "p"));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> pages;
  for (const auto& file : run.status == 0 ? files : std::vector<std::filesystem::path>()) {
    std::ifstream in(file, std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return pages;
}

// How many objects of the file qpdf sees as /Type /Page (reachable or not).
inline int page_object_count(const std::filesystem::path& path) {
  const ToolRun run = run_tool("qpdf --json=2 --json-key=qpdf " + quoted(path));
  int count = 0;
  for (std::size_t at = 0; (at = run.output.find("\"/Type\": \"/Page\"", at)) != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

}  // namespace corvel::testing
