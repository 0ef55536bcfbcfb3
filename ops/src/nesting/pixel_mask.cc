/*
 * Turns a PNG, or samples already decoded, into one flag per pixel that is 1 only where alpha is
 * exactly 0. Images without an alpha channel come out fully opaque. The size is checked before any
 * pixel buffer is allocated. Interlaced images are decoded whole and handed to
 * pixel_mask_from_samples; for others that function only supplies an opaque mask, which is then
 * marked row by row.
 */
#include "nesting/pixel_mask.h"

#include <algorithm>
#include <span>
#include <string>

#include "pdf/images/png_chunks.h"
#include "pdf/images/png_decode.h"

namespace ops {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;

// The sides are tested first, which bounds both factors and keeps the product below from
// overflowing. A side of 0 passes.
Result<void> check_raster_size(std::uint64_t width, std::uint64_t height) {
  if (width > kMaxRasterSide || height > kMaxRasterSide) {
    return Error::io(ErrorKind::InvalidData,
                     "A sticker raster of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels is larger than " +
                         std::to_string(kMaxRasterSide) + " pixels on a side");
  }
  if (width * height > kMaxRasterPixels) {
    return Error::io(ErrorKind::InvalidData, "A sticker raster of " + std::to_string(width) +
                                                 " x " + std::to_string(height) +
                                                 " pixels is more than " +
                                                 std::to_string(kMaxRasterPixels) + " pixels");
  }
  return corvel::ok();
}

namespace {

// A palette image says what to do about it above the decoder's words.
Error unsupported(std::uint8_t color_type) {
  Error error =
      Error::io(ErrorKind::InvalidData, "Unsupported color_type=" + std::to_string(color_type));
  if (color_type == 3) error.add_context(std::string(kPaletteAdvice));
  return error;
}

}  // namespace

Result<PixelMask> pixel_mask_from_samples(std::uint32_t width, std::uint32_t height,
                                          std::uint8_t color_type, std::string_view samples) {
  std::size_t bytes_per_pixel = 0;
  bool has_alpha = false;
  switch (color_type) {
    case 0:
      bytes_per_pixel = 1;
      break;
    case 2:
      bytes_per_pixel = 3;
      break;
    case 4:
      bytes_per_pixel = 2, has_alpha = true;
      break;
    case 6:
      bytes_per_pixel = 4, has_alpha = true;
      break;
    default:
      return unsupported(color_type);
  }
  if (auto size = check_raster_size(width, height); !size) return std::move(size).error();

  PixelMask mask;
  // Narrowing to 16 bits relies on the size check just made.
  mask.width = static_cast<std::uint16_t>(width);
  mask.height = static_cast<std::uint16_t>(height);
  const std::size_t pixels = std::size_t{width} * height;
  mask.transparent.assign(pixels, 0);
  if (!has_alpha) return mask;
  // Samples that end early leave the remaining pixels opaque: 30 bytes of RGBA cover 7 whole
  // pixels, and the rest keep their 0.
  const std::size_t decoded = std::min(pixels, samples.size() / bytes_per_pixel);
  for (std::size_t i = 0; i < decoded; ++i) {
    // Alpha is the last byte of a pixel, for RGBA pixel 2 byte 11. Even an alpha of 1 counts as
    // ink.
    if (samples[i * bytes_per_pixel + bytes_per_pixel - 1] == 0) mask.transparent[i] = 1;
  }
  return mask;
}

Result<PixelMask> decode_pixel_mask(std::string_view png) {
  auto chunks = corvel::pdf::read_png_chunks(png);
  if (!chunks) return std::move(chunks).error();
  const corvel::pdf::PngInfo& info = chunks->info;
  // Judged from the header, so an oversized image is refused before the decoder is opened.
  if (auto size = check_raster_size(info.width, info.height); !size) {
    return std::move(size).error();
  }
  // The colour type has to be refused here, as the layout chosen later depends on the channel
  // count alone.
  switch (info.color_type) {
    case corvel::pdf::kPngGrey:
    case corvel::pdf::kPngRgb:
    case corvel::pdf::kPngGreyAlpha:
    case corvel::pdf::kPngRgba:
      break;
    default:
      return unsupported(info.color_type);
  }
  auto decoder = corvel::pdf::PngDecoder::open(png);
  if (!decoder) return std::move(decoder).error();
  // The decoder delivers an alpha channel also for a transparency chunk, so
  // its channel count, not the header's colour type, tells where alpha is.
  const std::uint32_t channels = decoder->channels();
  const std::uint8_t layout = channels == 1   ? corvel::pdf::kPngGrey
                              : channels == 2 ? corvel::pdf::kPngGreyAlpha
                              : channels == 3 ? corvel::pdf::kPngRgb
                                              : corvel::pdf::kPngRgba;
  const std::uint32_t width = decoder->width();
  const std::uint32_t height = decoder->height();
  // Interlacing spreads the pixels of a row over several passes, so no row is complete until the
  // whole image has been read.
  if (decoder->interlaced()) {
    std::string samples(std::size_t{height} * decoder->row_bytes(), '\0');
    if (auto read = decoder->read_image(samples); !read) return std::move(read).error();
    return pixel_mask_from_samples(width, height, layout, samples);
  }
  // Row by row: only the mask is held, never the whole decoded image.
  auto mask = pixel_mask_from_samples(width, height, corvel::pdf::kPngGrey, {});
  if (!mask) return mask;
  const bool has_alpha = channels == 2 || channels == 4;
  std::string row(decoder->row_bytes(), '\0');
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are read even when there is no alpha to look at, so that damaged pixel data still ends
    // in an error instead of an opaque mask.
    if (auto read = decoder->read_row(row); !read) return std::move(read).error();
    if (!has_alpha) continue;
    std::uint8_t* flags = mask->transparent.data() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (row[std::size_t{x} * channels + channels - 1] == 0) flags[x] = 1;
    }
  }
  return mask;
}

}  // namespace ops
