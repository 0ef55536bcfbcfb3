#pragma once
// The shapes a colour bar draws in every group and at every cross: the
// hexagon rings, the star burst and the registration target. Each is a
// Form XObject around its own centre, made once per document and placed
// with `cm` and `Do` wherever a patch shows it, in the colour and line
// width the bar has set.

#include <cstdint>
#include <string>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "marks/shared_content.h"

namespace ops {

// Rings of one hexagon patch: 1.2 points apart, so a 24,000-point patch.
inline constexpr std::uint32_t kMaxHexagonRings = 10'000;

// How many rings the hexagon patch at `pos` (bar coordinates) of size w
// holds: ring k lies k steps of 1.2 out from the patch's centre, each step
// added in single precision from where the patch sits, and the rings stop
// before the first whose first vertex plus 0.2 passes the patch's far side.
std::uint32_t hexagon_rings(float pos, float w, bool horizontal);

// The rings around the origin, each closed and stroked.
[[nodiscard]] corvel::Result<std::string> hexagons_content(bool horizontal, std::uint32_t rings);

// The nine filled 5-degree wedges of a star burst of radius w between 5
// and 90 degrees, from the origin. Turned by a quarter, a half and three
// quarters it gives the other 27.
[[nodiscard]] corvel::Result<std::string> star_quadrant_content(float w);

// The star burst centred at (x, y): the quadrant's form drawn four times,
// a quarter turn (`0 1 -1 0 0 0 cm`, (x, y) to (-y, x)) before each but
// the first.
[[nodiscard]] corvel::Result<void> place_star_burst(std::string& out, float x, float y,
                                                    const corvel::cos::Name& quadrant);

// The forms of one bar, named in the bar's own resources as it asks for
// them: "Star" (a star burst's quadrant, clipped to the patch square),
// "Target", and "Hex" with its ring count.
class BarShapes {
 public:
  BarShapes(corvel::cos::Document& doc, SharedContent& shared) : doc_(doc), shared_(shared) {}

  [[nodiscard]] corvel::Result<corvel::cos::Name> star_quadrant(float w);
  [[nodiscard]] corvel::Result<corvel::cos::Name> hexagons(float w, bool horizontal,
                                                           std::uint32_t rings);
  // Of half-size h: a cross of 2h and a circle of radius 2h/3.
  [[nodiscard]] corvel::Result<corvel::cos::Name> target(float h);

  // Every form named so far, name to reference: the bar's /XObject.
  const corvel::cos::Dictionary& named() const { return named_; }

 private:
  corvel::Result<corvel::cos::Name> name(const std::string& name, const std::string& key,
                                         const SharedContent::MakeForm& make);

  corvel::cos::Document& doc_;
  SharedContent& shared_;
  corvel::cos::Dictionary named_;
};

}  // namespace ops
