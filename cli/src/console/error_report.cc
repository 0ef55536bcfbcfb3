#include "console/error_report.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace cli {
namespace {

// A text's lines without their breaks. A text that ends with a line break
// (the newer-version text does) would otherwise print an empty, indented line
// before the final break, so one trailing empty line is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Writes `text` after `first_prefix`, every further line after `indent`.
void append_indented(std::string& out, std::string_view first_prefix, std::string_view indent,
                     std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += i == 0 ? first_prefix : indent;
    out += lines[i];
  }
}

std::string number_prefix(std::size_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%5zu: ", index);
  return buffer;
}

}  // namespace

std::string format_error_report(const corvel::Error& error) {
  std::vector<std::string> chain = error.chain();
  std::string out;
  append_indented(out, "Error: ", "", chain.front());
  if (chain.size() > 1) {
    out += "\n\nCaused by:";
    const std::size_t causes = chain.size() - 1;
    for (std::size_t i = 0; i < causes; ++i) {
      out += '\n';
      const std::string& text = chain[i + 1];
      if (causes == 1) {
        append_indented(out, "    ", "    ", text);
      } else {
        append_indented(out, number_prefix(i), "       ", text);
      }
    }
  }
  out += '\n';
  return out;
}

}  // namespace cli
