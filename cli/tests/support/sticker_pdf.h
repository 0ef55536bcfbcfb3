#pragma once
// Small sticker PDFs for the converter tests: every page a box of its own
// size with a black block drawn into it, optionally cropped from the /Pages
// node (so the crop is inherited).

#include <optional>
#include <string>
#include <vector>

#include "pdf_builder.h"

namespace cli::testing {

struct StickerPage {
  double width = 100;
  double height = 100;
  double ink_width = 50;  // the black block from the lower-left corner
  double ink_height = 50;
};

inline std::string sticker_pdf(const std::vector<StickerPage>& pages,
                               const std::optional<std::string>& inherited_crop = std::nullopt) {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  std::string node =
      "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "]";
  if (inherited_crop) node += " /CropBox " + *inherited_crop;
  b.object(2, node + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const StickerPage& p = pages[i];
    const auto n = static_cast<std::uint32_t>(3 + 2 * i);
    b.object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                    std::to_string(p.height) + "] /Contents " + std::to_string(n + 1) + " 0 R >>");
    b.stream(n + 1, "",
             "0 0 0 rg 0 0 " + std::to_string(p.ink_width) + " " + std::to_string(p.ink_height) +
                 " re f");
  }
  const auto xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(3 + 2 * pages.size()) + " /Root 1 0 R >>", xref);
  return b.data();
}

}  // namespace cli::testing
