#pragma once
// The scale a Nest step's pages are rasterised at when the step lists no PNG
// files: 800 pixels across the side that governs the media, the smaller side
// of the sheet or the width of the roll. The step nests those rasters, so
// the run's copy of the step carries the scale as its pixelsPerPoint (and
// every output embeds that copy).

#include "errors/result.h"
#include "steps/nest_values.h"

namespace ops {

// Pixels across the governing side of the sheet or roll.
inline constexpr double kRasterPixelsAcross = 800.0;

// Sets `values.pixels_per_point` to the raster scale. Refused, the values
// unchanged, when the governing side is not a positive, finite number of
// points or the scale would not be finite.
corvel::Result<void> set_raster_scale(NestValues& values);

}  // namespace ops
