#pragma once
// How an annotation's rectangle lies against the area its page shows:
// inside it, across its edge (to be cut), or wholly outside (nothing of it
// shows).

#include <cstdint>

#include "pdf/geometry/rectangle.h"

namespace corvel::pdf {

// How much an annotation may reach past its clip and still lie inside: the
// arithmetic of placing it leaves errors far below this, and far below
// what a reader shows.
inline constexpr double kClipNoise = 1e-3;

enum class ClipReach : std::uint8_t {
  Inside,   // nothing to cut
  Across,   // partly inside
  Outside,  // nothing of it shows
};

ClipReach reach_of(const Rectangle& extent, const Rectangle& clip);

}  // namespace corvel::pdf
