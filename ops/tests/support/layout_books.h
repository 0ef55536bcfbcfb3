#pragma once
// Inputs and readers of the layout tests: books whose pages have sizes of
// their own and show "P" and their number, saved results checked by qpdf,
// and the boxes and rotation pdfinfo reports for every page.

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "documents/input_doc.h"
#include "support/numbered_sheets.h"
#include "support/page_tree_file.h"
#include "support/pdf_builder.h"
#include "support/saved_doc.h"
#include "support/tool_oracle.h"

namespace ops::testing {

struct PageSize {
  double width;
  double height;
};

// Page k is sizes[k - 1] big and shows "P k" in 30-point type from
// (width / 8, height / 2); `paint(k, size)` adds operators drawn first and
// `page_extra` goes into every page dictionary.
template <class Paint>
std::string sized_book_bytes(const std::vector<PageSize>& sizes, Paint paint,
                             const std::string& page_extra = "") {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const auto page = static_cast<std::uint32_t>(2 + 2 * k);
    std::ostringstream box;
    box << "[0 0 " << sizes[i].width << " " << sizes[i].height << "]";
    std::ostringstream text;
    text << paint(k, sizes[i]) << " 0 g BT /F1 30 Tf " << sizes[i].width / 8 << " "
         << sizes[i].height / 2 << " Td (P " << k << ") Tj ET";
    b.stream(page + 1, "", text.str());
    b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() + " /Contents " +
                       std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> " +
                       page_extra + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  b.object(2, "<< /Type /Pages /Count " + std::to_string(sizes.size()) + " /Kids [" + kids +
                  "] >>");
  const std::uint64_t xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(2 * sizes.size() + 4) + " /Root 1 0 R >>", xref);
  return b.data();
}

inline InputDoc doc_of(const std::string& bytes) {
  auto input = make_input_doc(corvel::testing::open_bytes(bytes));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  return std::move(*input);
}

inline InputDoc sized_doc(const std::vector<PageSize>& sizes) {
  return doc_of(sized_book_bytes(sizes, [](int, PageSize) { return std::string(); }));
}

inline InputDoc same_size_doc(int pages, double width, double height) {
  return sized_doc(std::vector<PageSize>(static_cast<std::size_t>(pages), {width, height}));
}

// Saves the result in a fresh folder of the test and checks it with qpdf.
inline std::filesystem::path save_result(InputDoc& doc, const std::string& name) {
  return save_checked(doc, corvel::testing::fresh_dir("layouts-" + name), name + ".pdf");
}

// One page as pdfinfo -box reports it.
struct PageInfo {
  int rotation = 0;
  std::array<double, 4> media{};
  std::array<double, 4> trim{};
};

inline std::vector<PageInfo> page_infos(const std::filesystem::path& pdf) {
  const auto run = corvel::testing::run_tool("pdfinfo -box -f 1 -l 100000 " +
                                             corvel::testing::quoted(pdf));
  std::map<int, PageInfo> pages;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    int number = 0;
    std::string what;
    if (!(in >> word >> number >> what) || word != "Page") continue;
    PageInfo& info = pages[number];
    if (what == "rot:") {
      in >> info.rotation;
    } else if (what == "MediaBox:") {
      in >> info.media[0] >> info.media[1] >> info.media[2] >> info.media[3];
    } else if (what == "TrimBox:") {
      in >> info.trim[0] >> info.trim[1] >> info.trim[2] >> info.trim[3];
    }
  }
  std::vector<PageInfo> out;
  for (auto& [number, info] : pages) out.push_back(info);
  return out;
}

// The source page numbers of every manifest face, in the order recorded.
inline std::vector<std::vector<int>> manifest_sources(const std::vector<ManifestPage>& pages) {
  std::vector<std::vector<int>> out;
  for (const ManifestPage& page : pages) {
    std::vector<int> numbers;
    for (const SourcePage& s : page.source_pages) numbers.push_back(static_cast<int>(s.page_number));
    out.push_back(numbers);
  }
  return out;
}

}  // namespace ops::testing
