#pragma once
// Outside readers of the image pages a test writes: pdfimages -list, the
// raw stream data qpdf shows, and the pixels pdftoppm renders.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/tool_oracle.h"

namespace corvel::testing {

// Writes `bytes` as name.pdf in a fresh folder and checks it with qpdf.
inline std::filesystem::path write_checked_pdf(const std::string& bytes, const std::string& dir,
                                               const std::string& name, std::string& check) {
  const auto path = fresh_dir(dir) / (name + ".pdf");
  std::ofstream(path, std::ios::binary) << bytes;
  const ToolRun run = qpdf_check(path);
  check = run.status == 0 ? "" : run.output;
  return path;
}

// The rows of pdfimages -list after its two header lines, each split into
// its columns (page num type width height color comp bpc enc ...).
inline std::vector<std::vector<std::string>> pdfimages_list(const std::filesystem::path& pdf) {
  const ToolRun run = run_tool("pdfimages -list " + quoted(pdf));
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.output);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2) continue;
    std::istringstream cols(line);
    std::vector<std::string> row;
    for (std::string col; cols >> col;) row.push_back(col);
    rows.push_back(row);
  }
  return rows;
}

// pdftoppm smooths an image drawn at less than four device pixels per
// image pixel (at 72 dpi a one-unit pixel comes out blurred into its
// neighbours); from four on it takes the nearest sample. Pages are
// rendered at four pixels per unit and read at the centre of each block.
inline constexpr int kRenderScale = 4;

struct Raster {
  int width = 0;  // in page units
  int height = 0;
  std::string rgb;  // 3 bytes per device pixel
  std::array<int, 3> at(int x, int y) const {
    const int row = kRenderScale * y + kRenderScale / 2;
    const int col = kRenderScale * x + kRenderScale / 2;
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) +
                    3 * (row * width * kRenderScale + col);
    return {p[0], p[1], p[2]};
  }
};

enum class Renderer { Poppler, Mupdf };

// The first page rendered by pdftoppm (or mutool draw), one block of
// kRenderScale x kRenderScale device pixels per page unit.
inline Raster render_page(const std::filesystem::path& pdf, Renderer renderer = Renderer::Poppler) {
  const auto out = pdf.parent_path() / (pdf.stem().string() + "-render");
  const std::string dpi = std::to_string(72 * kRenderScale);
  if (renderer == Renderer::Poppler) {
    run_tool("pdftoppm -r " + dpi + " -f 1 -l 1 -singlefile " + quoted(pdf) + " " + quoted(out));
  } else {
    run_tool("mutool draw -r " + dpi + " -c rgb -o " + testing::quoted(out.string() + ".ppm") + " " +
             quoted(pdf) + " 1");
  }
  const std::string ppm = read_file(out.string() + ".ppm");
  Raster r;
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  in.get();
  if (magic != "P6" || max != 255) return {};
  r.width /= kRenderScale;
  r.height /= kRenderScale;
  r.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return r;
}

}  // namespace corvel::testing
