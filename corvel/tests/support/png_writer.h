#pragma once
// Writes test PNG files of any colour type, bit depth and interlacing with
// libpng, from a pattern of samples the test knows, and tells what each
// pixel should look like on a page: 8-bit RGB composited on white.

#include <png.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvel::testing {

struct PngSpec {
  std::uint32_t width = 13;
  std::uint32_t height = 7;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk (colour key or palette alphas)
};

// A PNG file of `rows` packed as the file stores them, with a PLTE chunk
// when `palette` is not empty and a tRNS chunk (palette alphas, or the
// colour key) when `key` is given.
inline std::string write_png(const PngSpec& spec, const std::vector<std::vector<png_byte>>& rows,
                             const std::vector<png_color>& palette = {},
                             const std::vector<png_byte>& alphas = {},
                             std::optional<png_color_16> key = std::nullopt) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (key) {
    png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(),
                 static_cast<int>(alphas.size()), &*key);
  }
  png_write_info(png, info);
  std::vector<png_bytep> row_pointers;
  for (const std::vector<png_byte>& row : rows) {
    row_pointers.push_back(const_cast<png_bytep>(row.data()));
  }
  png_write_image(png, row_pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

class TestPng {
 public:
  explicit TestPng(const PngSpec& spec) : spec_(spec) {}

  int channels() const {
    switch (spec_.color_type) {
      case PNG_COLOR_TYPE_GRAY: return 1;
      case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
      case PNG_COLOR_TYPE_RGB: return 3;
      case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
      default: return 1;  // palette index
    }
  }
  int max_sample() const { return (1 << spec_.bit_depth) - 1; }
  int palette_size() const { return std::min(max_sample() + 1, 6); }

  // The stored sample of channel c at (x, y).
  int sample(std::uint32_t x, std::uint32_t y, int c) const {
    if (spec_.color_type == PNG_COLOR_TYPE_PALETTE) {
      return static_cast<int>((x + 2 * y) % static_cast<unsigned>(palette_size()));
    }
    const unsigned v = x * 7919u + y * 104729u + static_cast<unsigned>(c) * 15485863u;
    return static_cast<int>((v ^ (v >> 5)) & static_cast<unsigned>(max_sample()));
  }
  std::array<int, 3> palette_entry(int i) const { return {40 * i, 255 - 30 * i, (90 * i) % 256}; }
  int palette_alpha(int i) const { return i == 0 ? 0 : i == 1 ? 128 : 255; }
  // The colour key of grey and RGB images: the samples of pixel (1, 1).
  std::array<int, 3> key() const { return {sample(1, 1, 0), sample(1, 1, 1), sample(1, 1, 2)}; }

  // The pixel as 8-bit RGB, composited on white.
  std::array<int, 3> expected_rgb(std::uint32_t x, std::uint32_t y) const {
    const auto to8 = [&](int s) {
      return spec_.bit_depth == 16 ? s >> 8 : s * 255 / max_sample();
    };
    std::array<int, 3> rgb{};
    int alpha = 255;
    switch (spec_.color_type) {
      case PNG_COLOR_TYPE_PALETTE: {
        const int i = sample(x, y, 0);
        rgb = palette_entry(i);
        if (spec_.transparency) alpha = palette_alpha(i);
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const int g = to8(sample(x, y, 0));
        rgb = {g, g, g};
        if (spec_.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) alpha = to8(sample(x, y, 1));
        if (spec_.transparency && sample(x, y, 0) == key()[0]) alpha = 0;
        break;
      }
      default: {
        for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(c)] = to8(sample(x, y, c));
        if (spec_.color_type == PNG_COLOR_TYPE_RGB_ALPHA) alpha = to8(sample(x, y, 3));
        if (spec_.transparency && sample(x, y, 0) == key()[0] && sample(x, y, 1) == key()[1] &&
            sample(x, y, 2) == key()[2]) {
          alpha = 0;
        }
      }
    }
    for (int& v : rgb) v = (v * alpha + 255 * (255 - alpha) + 127) / 255;
    return rgb;
  }

  // The file.
  std::string write() const {
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (spec_.color_type == PNG_COLOR_TYPE_PALETTE) {
      for (int i = 0; i < palette_size(); ++i) {
        const auto e = palette_entry(i);
        palette.push_back({static_cast<png_byte>(e[0]), static_cast<png_byte>(e[1]),
                           static_cast<png_byte>(e[2])});
        alphas.push_back(static_cast<png_byte>(palette_alpha(i)));
      }
    }
    std::optional<png_color_16> key_colour;
    if (spec_.transparency) {
      const auto k = key();
      key_colour = png_color_16{};
      key_colour->gray = static_cast<png_uint_16>(k[0]);
      key_colour->red = static_cast<png_uint_16>(k[0]);
      key_colour->green = static_cast<png_uint_16>(k[1]);
      key_colour->blue = static_cast<png_uint_16>(k[2]);
    } else {
      alphas.clear();
    }
    std::vector<std::vector<png_byte>> rows(spec_.height);
    for (std::uint32_t y = 0; y < spec_.height; ++y) rows[y] = packed_row(y);
    return write_png(spec_, rows, palette, alphas, key_colour);
  }

  // The samples of row y packed as the file stores them.
  std::vector<png_byte> packed_row(std::uint32_t y) const {
    std::vector<png_byte> row;
    unsigned bits = 0, acc = 0;
    for (std::uint32_t x = 0; x < spec_.width; ++x) {
      for (int c = 0; c < channels(); ++c) {
        const int s = sample(x, y, c);
        if (spec_.bit_depth == 16) {
          row.push_back(static_cast<png_byte>(s >> 8));
          row.push_back(static_cast<png_byte>(s & 0xFF));
        } else if (spec_.bit_depth == 8) {
          row.push_back(static_cast<png_byte>(s));
        } else {
          acc = (acc << spec_.bit_depth) | static_cast<unsigned>(s);
          bits += static_cast<unsigned>(spec_.bit_depth);
          if (bits == 8) {
            row.push_back(static_cast<png_byte>(acc));
            bits = acc = 0;
          }
        }
      }
    }
    if (bits != 0) row.push_back(static_cast<png_byte>(acc << (8 - bits)));
    return row;
  }

 private:
  PngSpec spec_;
};

// Every colour type and bit depth the PNG format allows, interlaced and not,
// with and without a transparency chunk (where the colour type takes one).
inline std::vector<PngSpec> every_png_kind() {
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {PNG_COLOR_TYPE_RGB, {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  std::vector<PngSpec> specs;
  for (const auto& [type, depths] : kinds) {
    for (int depth : depths) {
      for (bool interlaced : {false, true}) {
        for (bool trns : {false, true}) {
          if (trns && (type & PNG_COLOR_MASK_ALPHA)) continue;
          PngSpec s;
          s.color_type = type;
          s.bit_depth = depth;
          s.interlaced = interlaced;
          s.transparency = trns;
          specs.push_back(s);
        }
      }
    }
  }
  return specs;
}

inline std::string describe(const PngSpec& s) {
  return "type " + std::to_string(s.color_type) + " depth " + std::to_string(s.bit_depth) +
         (s.interlaced ? " interlaced" : "") + (s.transparency ? " tRNS" : "");
}

}  // namespace corvel::testing
