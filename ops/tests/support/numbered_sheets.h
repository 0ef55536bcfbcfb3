#pragma once
// Imposed output read as a person reads it: generated books whose pages
// show "P" and their number in large type, and the reader of
// `pdftotext -bbox` that says, for every sheet face, which page number
// sits where and which way it is turned.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf_builder.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// A book of `pages` pages of `width` x `height` points; page k shows
// "P k" (two words) with its lower-left corner at (`width` / 4, `height` /
// 2). `page_extra` goes into every page dictionary (boxes, /Annots).
inline std::string numbered_book(int pages, double width, double height,
                                 const std::string& page_extra = "") {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  std::ostringstream box;
  box << "[0 0 " << width << " " << height << "]";
  for (int k = 1; k <= pages; ++k) {
    const auto page = static_cast<std::uint32_t>(2 + 2 * k);
    std::ostringstream text;
    text << "BT /F1 40 Tf " << width / 4 << " " << height / 2 << " Td (P " << k << ") Tj ET";
    b.stream(page + 1, "", text.str());
    b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() + " /Contents " +
                       std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> " +
                       page_extra + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  b.object(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  const std::uint64_t xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(2 * pages + 4) + " /Root 1 0 R >>", xref);
  return b.data();
}

// One page label found on a face: its number, the centre of the "P" word
// (points from the top-left corner, as pdftotext reports) and the quarter
// turns (clockwise, 0 to 3) that bring it upright.
struct Label {
  int page = 0;
  double x = 0;
  double y = 0;
  int turns = 0;
};

struct Word {
  std::string text;
  double x0, y0, x1, y1;
  double cx() const { return (x0 + x1) / 2; }
  double cy() const { return (y0 + y1) / 2; }
};

// The words of every page of `pdf`, in page order.
inline std::vector<std::vector<Word>> page_words(const std::filesystem::path& pdf) {
  const auto run = corvel::testing::run_tool("pdftotext -q -bbox " +
                                             corvel::testing::quoted(pdf) + " -");
  std::vector<std::vector<Word>> pages;
  static const std::regex word_re(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (!pages.empty() && std::regex_search(line, m, word_re)) {
      pages.back().push_back(Word{m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                  std::stod(m[4])});
    }
  }
  return pages;
}

// The labels of every face, in reading order of the "P" words (top to
// bottom, then left to right, rows told apart by 20 points).
inline std::vector<std::vector<Label>> face_labels(const std::filesystem::path& pdf) {
  std::vector<std::vector<Label>> faces;
  for (const auto& words : page_words(pdf)) {
    std::vector<Label> labels;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i].text != "P") continue;
      const Word& p = words[i];
      const Word& n = words[i + 1];
      const double dx = n.cx() - p.cx();
      const double dy = n.cy() - p.cy();
      int turns = 0;
      if (std::fabs(dx) >= std::fabs(dy)) {
        turns = dx > 0 ? 0 : 2;
      } else {
        turns = dy > 0 ? 1 : 3;
      }
      labels.push_back(Label{std::stoi(n.text), p.cx(), p.cy(), turns});
    }
    std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) {
      if (std::fabs(a.y - b.y) > 20) return a.y < b.y;
      return a.x < b.x;
    });
    faces.push_back(labels);
  }
  return faces;
}

// The page numbers of every face in reading order.
inline std::vector<std::vector<int>> face_pages(const std::filesystem::path& pdf) {
  std::vector<std::vector<int>> out;
  for (const auto& labels : face_labels(pdf)) {
    std::vector<int> numbers;
    for (const Label& l : labels) numbers.push_back(l.page);
    out.push_back(numbers);
  }
  return out;
}

}  // namespace ops::testing
