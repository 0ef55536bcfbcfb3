/*
 * Sorts a rectangle into inside, across or outside a clip, with kClipNoise as tolerance on both
 * tests.
 */
#include "pdf/annotations/clip_reach.h"

namespace corvel::pdf {

ClipReach reach_of(const Rectangle& extent, const Rectangle& clip) {
  if (extent.x0 >= clip.x0 - kClipNoise && extent.y0 >= clip.y0 - kClipNoise &&
      extent.x1 <= clip.x1 + kClipNoise && extent.y1 <= clip.y1 + kClipNoise) {
    return ClipReach::Inside;
  }
  // Tested after Inside, so a zero-width extent within the clip is not taken for Outside.
  const Rectangle common = extent.intersect(clip);
  if (common.x1 - common.x0 <= kClipNoise || common.y1 - common.y0 <= kClipNoise) {
    return ClipReach::Outside;
  }
  return ClipReach::Across;
}

}  // namespace corvel::pdf
