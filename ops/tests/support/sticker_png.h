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

namespace ops::test {

// An 8-bit PNG of `color_type` (PNG_COLOR_TYPE_*) with rows of
// width x channels samples.
inline std::string encode_png(std::uint32_t width, std::uint32_t height, int color_type,
                              const std::string& samples, bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_write_info(png, info);
  const std::size_t row_bytes = samples.size() / (height == 0 ? 1 : height);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(samples.data())) + y * row_bytes;
  }
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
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
