/*
 * Derives pixels per point from the governing media side, so a 1600-point roll gives 0.5, and
 * stores it only after the checks pass.
 */
#include "nesting/raster_scale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imposition/impose_refusal.h"
#include "steps/step_error.h"

namespace ops {

corvel::Result<void> set_raster_scale(NestValues& values) {
  const bool roll = values.media_format == MediaFormat::Roll;
  const double across = roll ? values.roll_width : std::min(values.paper_width, values.paper_height);
  const double ppp = kRasterPixelsAcross / across;
  // Written as !(across > 0) so that NaN is refused too; the check on ppp catches a side so tiny
  // that the division overflows.
  if (!(across > 0) || !std::isfinite(across) || !std::isfinite(ppp)) {
    return step_refusal(
        std::string(roll ? "rollWidth is " : "The smaller of paperWidth and paperHeight is ") +
        display_number(across) + " points: the stickers cannot be rasterised without a positive, " +
        "finite " + (roll ? "roll width" : "paper size"));
  }
  values.pixels_per_point = ppp;
  return corvel::ok();
}

}  // namespace ops
