#include "nesting/pixel_mask.h"

#include <algorithm>
#include <string>

namespace ops {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;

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
      return Error::io(ErrorKind::InvalidData,
                       "Unsupported color_type=" + std::to_string(color_type));
  }
  if (auto size = check_raster_size(width, height); !size) return std::move(size).error();

  PixelMask mask;
  mask.width = static_cast<std::uint16_t>(width);
  mask.height = static_cast<std::uint16_t>(height);
  const std::size_t pixels = std::size_t{width} * height;
  mask.transparent.assign(pixels, 0);
  if (!has_alpha) return mask;
  const std::size_t decoded = std::min(pixels, samples.size() / bytes_per_pixel);
  for (std::size_t i = 0; i < decoded; ++i) {
    if (samples[i * bytes_per_pixel + bytes_per_pixel - 1] == 0) mask.transparent[i] = 1;
  }
  return mask;
}

}  // namespace ops
