#pragma once
// A page as a reader draws it, compared with the cell of a sheet that
// shows it: both rendered at the same low resolution in gray, the page's
// pixels laid over the sheet's at the cell's corner.

#include <filesystem>
#include <sstream>
#include <string>

#include "support/tool_oracle.h"

namespace ops::testing {

struct GrayPage {
  int width = 0;
  int height = 0;
  std::string pixels;  // one byte per pixel, rows from the top
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]);
  }
};

enum class Reader { Poppler, Mupdf };

// Page `page` (1-based) of the file at `dpi`; empty when the tool fails.
inline GrayPage render_gray(const std::filesystem::path& pdf, int page, int dpi,
                            Reader reader = Reader::Poppler) {
  const std::string number = std::to_string(page);
  const std::string command =
      reader == Reader::Poppler
          ? "pdftoppm -q -gray -r " + std::to_string(dpi) + " -f " + number + " -l " + number + " " +
                corvel::testing::quoted(pdf)
          : "mutool draw -q -r " + std::to_string(dpi) + " -c gray -F pgm -o - " +
                corvel::testing::quoted(pdf) + " " + number;
  // The tool's messages must not mix into the pixels.
  const corvel::testing::ToolRun run = corvel::testing::run_tool("{ " + command + " 2>/dev/null; }");
  std::istringstream in(run.output);
  std::string magic;
  int max = 0;
  GrayPage gray;
  in >> magic >> gray.width >> gray.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || gray.width <= 0 || gray.height <= 0) return {};
  gray.pixels = run.output.substr(static_cast<std::size_t>(in.tellg()));
  if (gray.pixels.size() < static_cast<std::size_t>(gray.width) * static_cast<std::size_t>(gray.height)) {
    return {};
  }
  return gray;
}

// How many pixels of `page` differ by more than a quarter of the range from
// the sheet's pixels, the page's top-left corner laid at (x, y).
inline int differing_pixels(const GrayPage& page, const GrayPage& sheet, int x, int y) {
  int differing = 0;
  for (int row = 0; row < page.height; ++row) {
    for (int col = 0; col < page.width; ++col) {
      const int delta = page.at(col, row) - sheet.at(x + col, y + row);
      if (delta > 64 || delta < -64) ++differing;
    }
  }
  return differing;
}

// How many pixels are darker than mid-gray: a page that shows nothing
// would compare equal to any empty cell.
inline int dark_pixels(const GrayPage& page) {
  int dark = 0;
  for (char c : page.pixels) dark += static_cast<unsigned char>(c) < 128 ? 1 : 0;
  return dark;
}

}  // namespace ops::testing
