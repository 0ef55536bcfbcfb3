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

struct Raster {
  int width = 0;
  int height = 0;
  std::string rgb;  // 3 bytes per pixel
  std::array<int, 3> at(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
    return {p[0], p[1], p[2]};
  }
};

// The first page rendered by pdftoppm at 72 dpi (one pixel per unit).
inline Raster render_page(const std::filesystem::path& pdf) {
  const auto out = pdf.parent_path() / (pdf.stem().string() + "-render");
  run_tool("pdftoppm -r 72 -f 1 -l 1 -singlefile " + quoted(pdf) + " " + quoted(out));
  const std::string ppm = read_file(out.string() + ".ppm");
  Raster r;
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  in.get();
  if (magic != "P6" || max != 255) return {};
  r.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return r;
}

}  // namespace corvel::testing
