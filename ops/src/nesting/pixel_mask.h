#pragma once
// A page raster reduced to opacity: which pixels are transparent. The rest
// of the nesting sees a sticker only through this mask.

#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/result.h"

namespace ops {

// Outlines are held in signed 16-bit columns and heights, so a raster side
// stops at 32767 pixels.
inline constexpr std::uint32_t kMaxRasterSide = 32767;
// A raster is decoded whole (four bytes a pixel) and then held as one flag a
// pixel: 2^26 pixels (an 8192 x 8192 raster, 256 MiB decoded) is far above a
// page rasterised at 800 pixels across the sheet, and keeps a hostile header
// from asking for gigabytes.
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t{1} << 26;

struct PixelMask {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // width x height flags in PNG order (rows from the top, pixels from the
  // left); 1 for a pixel whose alpha is 0.
  std::vector<std::uint8_t> transparent;
};

// Refuses a raster beyond kMaxRasterSide or kMaxRasterPixels, before any
// sample of it is decoded.
corvel::Result<void> check_raster_size(std::uint64_t width, std::uint64_t height);

// The mask of decoded 8-bit samples (rows from the top, channels
// interleaved) of an image of the PNG colour type `color_type` (0 grey,
// 2 RGB, 4 grey and alpha, 6 RGBA; any other fails with
// "Unsupported color_type=N", palette images under kPaletteAdvice). Pixels beyond the samples stay opaque.
corvel::Result<PixelMask> pixel_mask_from_samples(std::uint32_t width, std::uint32_t height,
                                                  std::uint8_t color_type,
                                                  std::string_view samples);

// What to do with a palette image, the context of "Unsupported color_type=3".
inline constexpr std::string_view kPaletteAdvice =
    "a palette (indexed) PNG cannot be a sticker: save it as 32-bit RGBA, for example with "
    "ImageMagick: convert in.png PNG32:out.png";

// The mask of a PNG file. The header is checked first, so a raster beyond
// the limits is refused before anything is decoded; a palette image (colour
// type 3) fails with "Unsupported color_type=3" under kPaletteAdvice. A
// transparency chunk of a grey or RGB image counts as its alpha.
corvel::Result<PixelMask> decode_pixel_mask(std::string_view png);

}  // namespace ops
