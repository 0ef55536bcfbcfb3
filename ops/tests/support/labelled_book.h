#pragma once
// Generated books whose pages show their own number ("Page 7"), so that
// page order can be read back by an outside tool, and the readers of what
// those tools say.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/page_tree_file.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// A book of `pages` pages under a balanced tree of ten kids per node,
// labelled from `first` + 1; `extra` goes into the root /Pages node
// (inherited boxes, /Rotate), `count` replaces the root's true /Count.
inline std::string labelled_book(std::uint64_t pages, const std::string& extra = "",
                                 const std::string& count = "", std::uint64_t first = 0) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  int levels = 1;
  for (std::uint64_t span = 10; span < pages; span *= 10) ++levels;
  file.balanced(root, 0, first, pages, 10, levels, extra, count);
  return file.finish(root);
}

// The same bytes with an /Encrypt entry in the trailer.
inline std::string with_encrypt(std::string bytes) {
  const std::string root = "/Root 1 0 R";
  const auto at = bytes.rfind(root);
  bytes.insert(at + root.size(), " /Encrypt << /Filter /Standard /V 1 >>");
  return bytes;
}

// What pdftotext reads on every page, in page order, trimmed ("" for a
// page without text).
inline std::vector<std::string> page_texts(const std::filesystem::path& pdf) {
  const auto run = corvel::testing::run_tool("pdftotext -q " + corvel::testing::quoted(pdf) + " -");
  std::vector<std::string> pages;
  std::string page;
  for (char c : run.output) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else if (c != '\n' && c != '\r') {
      page += c;
    }
  }
  for (std::string& p : pages) {
    while (!p.empty() && p.back() == ' ') p.pop_back();
  }
  return pages;
}

// Labels "Page 1" ... for the given page numbers; 0 stands for a blank page.
inline std::vector<std::string> labels(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(n == 0 ? "" : "Page " + std::to_string(n));
  return out;
}

// pdfinfo's lines for one page ("Page    1 rot:  90"), to read rotations
// and boxes.
inline std::string pdfinfo_pages(const std::filesystem::path& pdf, int first, int last) {
  return corvel::testing::run_tool("pdfinfo -box -f " + std::to_string(first) + " -l " +
                                   std::to_string(last) + " " + corvel::testing::quoted(pdf))
      .output;
}

// The rotation pdfinfo reports for each page.
inline std::vector<int> page_rotations(const std::filesystem::path& pdf, int pages) {
  const std::string info = pdfinfo_pages(pdf, 1, pages);
  std::vector<int> out;
  std::istringstream lines(info);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(" rot:");
    if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
    out.push_back(std::stoi(line.substr(at + 5)));
  }
  return out;
}

}  // namespace ops::testing
