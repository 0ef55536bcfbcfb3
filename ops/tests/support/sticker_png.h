#pragma once
// PNG files of sticker drawings for the nesting tests and benchmark: '#' (or
// any letter of the colour table) is an opaque pixel, '.' a transparent one.

#include <png.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/png_writer.h"

namespace ops::test {

// An 8-bit PNG of `color_type` (PNG_COLOR_TYPE_*) with rows of
// width x channels samples; a palette image gets black and white.
inline std::string encode_png(std::uint32_t width, std::uint32_t height, int color_type,
                              const std::string& samples, bool interlaced = false) {
  corvel::testing::PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.color_type = color_type;
  spec.interlaced = interlaced;
  const std::size_t row_bytes = samples.size() / (height == 0 ? 1 : height);
  std::vector<std::vector<png_byte>> rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const png_byte*>(samples.data()) + y * row_bytes;
    rows.emplace_back(row, row + row_bytes);
  }
  std::vector<png_color> palette;
  if (color_type == PNG_COLOR_TYPE_PALETTE) palette = {{0, 0, 0}, {255, 255, 255}};
  return corvel::testing::write_png(spec, rows, palette);
}

// RGBA PNG of a drawing; every character other than '.' is opaque in the
// colour `colours` gives it (black when absent).
inline std::string sticker_png(const std::vector<std::string_view>& rows,
                               const std::map<char, std::array<std::uint8_t, 3>>& colours = {}) {
  std::string samples;
  for (std::string_view row : rows) {
    for (char c : row) {
      if (c == '.') {
        samples.append(4, '\0');
        continue;
      }
      auto it = colours.find(c);
      const std::array<std::uint8_t, 3> rgb =
          it == colours.end() ? std::array<std::uint8_t, 3>{0, 0, 0} : it->second;
      for (std::uint8_t v : rgb) samples.push_back(static_cast<char>(v));
      samples.push_back('\xff');
    }
  }
  const auto width = static_cast<std::uint32_t>(rows.empty() ? 0 : rows.front().size());
  return encode_png(width, static_cast<std::uint32_t>(rows.size()), PNG_COLOR_TYPE_RGB_ALPHA,
                    samples);
}

}  // namespace ops::test
