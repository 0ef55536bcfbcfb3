#include "marks/color_bar_shapes.h"

#include <array>
#include <bit>
#include <utility>

#include "imposition/registration_color.h"
#include "marks/content_operations.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Result;

namespace {

// The sines of 5k degrees, k = 0 ... 18, as single-precision constants.
constexpr std::array<float, 19> kSines{
    0.0f,        0.087155744f, 0.1736482f,  0.25881904f, 0.34202015f, 0.4226183f, 0.5f,
    0.57357645f, 0.6427876f,   0.70710677f, 0.7660444f,  0.819152f,   0.8660254f, 0.90630776f,
    0.93969256f, 0.9659258f,   0.9848077f,  0.99619466f, 1.0f};

struct Step {
  float x, y;
};
constexpr std::array<Step, 6> kHorizontalSteps{{{1.2f, 0.0f},
                                                {0.6882918f, 1.0392305f},
                                                {-0.6882918f, 1.0392305f},
                                                {-1.2f, 0.0f},
                                                {-0.6882918f, -1.0392305f},
                                                {0.6882918f, -1.0392305f}}};
constexpr std::array<Step, 6> kVerticalSteps{{{0.0f, 1.2f},
                                              {1.0875694f, 0.6f},
                                              {1.0875694f, -0.6f},
                                              {0.0f, -1.2f},
                                              {-1.0875694f, -0.6f},
                                              {-1.0875694f, 0.6f}}};

std::string bits(float value) { return std::to_string(std::bit_cast<std::uint32_t>(value)); }

}  // namespace

std::uint32_t hexagon_rings(float pos, float w, bool horizontal) {
  // Only the first vertex is tested: x for horizontal bars, y for vertical.
  float first = horizontal ? pos + 0.5f * w : 0.5f * w;
  const float far = horizontal ? pos + w : w;
  for (std::uint32_t k = 1; k <= kMaxHexagonRings; ++k) {
    first += 1.2f;
    if (first + 0.2f > far) return k - 1;
  }
  return kMaxHexagonRings;
}

Result<std::string> hexagons_content(bool horizontal, std::uint32_t rings) {
  const auto& steps = horizontal ? kHorizontalSteps : kVerticalSteps;
  std::array<Step, 6> ring{};
  std::string out;
  for (std::uint32_t k = 1; k <= rings; ++k) {
    for (std::size_t i = 0; i < 6; ++i) ring[i] = {ring[i].x + steps[i].x, ring[i].y + steps[i].y};
    for (std::size_t i = 0; i < 6; ++i) {
      if (auto wr = append_operation(out, {ring[i].x, ring[i].y}, i == 0 ? " m\n" : " l\n"); !wr) {
        return std::move(wr).error();
      }
    }
    out += "s\n";
  }
  return out;
}

Result<std::string> star_quadrant_content(float w) {
  std::string out = "0 0 m\n";
  auto vertex = [w](std::size_t k) { return std::array<double, 2>{w * kSines[k], w * kSines[18 - k]}; };
  for (std::size_t i = 0; i <= 8; ++i) {
    const auto from = vertex(2 * i);
    const auto to = vertex(2 * i + 1);
    if (auto wr = append_operation(out, {from[0], from[1]}, " l\n"); !wr) return std::move(wr).error();
    if (auto wr = append_operation(out, {to[0], to[1]}, " l\nh\n"); !wr) return std::move(wr).error();
  }
  out += "f\n";
  return out;
}

Result<cos::Name> BarShapes::name(const std::string& name, const std::string& key,
                                  const SharedContent::MakeForm& make) {
  auto id = shared_.form(doc_, key, make);
  if (!id) return std::move(id).error();
  named_.set(name, cos::Object(*id));
  return cos::Name::from_bytes(name);
}

Result<cos::Name> BarShapes::star_quadrant(float w) {
  return name("Star", "star quadrant " + bits(w), [&]() -> Result<FormContent> {
    auto content = star_quadrant_content(w);
    if (!content) return std::move(content).error();
    // The patch square, which the quarter turns map onto itself: every
    // wedge is cut where the patch ends.
    auto box = centred_square(0.5f * w);
    if (!box) return std::move(box).error();
    return FormContent{std::move(*content), *box, {}};
  });
}

Result<void> place_star_burst(std::string& out, float x, float y, const cos::Name& quadrant) {
  out += "q ";
  if (auto wr = append_operation(out, {1, 0, 0, 1, x, y}, " cm "); !wr) return wr;
  for (int turn = 0; turn < 4; ++turn) {
    if (turn > 0) out += "0 1 -1 0 0 0 cm ";
    quadrant.render_append(out);
    out += " Do ";
  }
  out += "Q\n";
  return corvel::ok();
}

Result<cos::Name> BarShapes::hexagons(float w, bool horizontal, std::uint32_t rings) {
  return name("Hex" + std::to_string(rings),
              "hexagons " + bits(w) + (horizontal ? " h " : " v ") + std::to_string(rings),
              [&]() -> Result<FormContent> {
                auto content = hexagons_content(horizontal, rings);
                if (!content) return std::move(content).error();
                // A box of twice the patch: the rings' miter joins may pass
                // the patch's side, and nothing of them is cut.
                auto box = centred_square(w);
                if (!box) return std::move(box).error();
                return FormContent{std::move(*content), *box, {}};
              });
}

Result<cos::Name> BarShapes::target(float h) {
  return name("Target", "target " + bits(h), [&]() -> Result<FormContent> {
    std::string content;
    if (auto wr = draw_registration_target(content, 0, 0, h); !wr) return std::move(wr).error();
    // Twice the cross's reach and a point more, so that no hairline end is
    // cut, however small the patch.
    auto box = centred_square(h + h + 1);
    if (!box) return std::move(box).error();
    return FormContent{std::move(content), *box, {}};
  });
}

}  // namespace ops
