#pragma once
// Page rasters for Nest steps in the fuzz target, where no outside
// converter runs: a grey-and-alpha PNG whose ink is the ellipse that fills
// the raster.

#include <cstdint>
#include <string>

namespace ops::fuzz {

std::string ellipse_png(std::uint32_t width, std::uint32_t height);

}  // namespace ops::fuzz
