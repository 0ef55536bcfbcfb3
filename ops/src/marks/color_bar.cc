#include "marks/color_bar.h"

#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <set>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "imposition/registration_color.h"
#include "marks/mark_content.h"
#include "marks/shared_content.h"
#include "pdf/content/content_streams.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/cache_sweep.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "selection/page_selection.h"
#include "steps/step_error.h"
#include "numbers/saturate.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Error;
using corvel::Result;

namespace {

Result<void> square(std::string& out, float pos, float w) {
  return append_operation(out, {pos, 0, w, w}, " re\nf\n");
}

cos::Object resolved(const cos::Document& doc, const cos::Object& value) {
  const auto id = value.as_ref();
  if (!id) return value;
  auto fetched = doc.get_object(*id);
  return fetched ? std::move(*fetched) : cos::Object();
}

// The /Resources /ColorSpace and /Resources /XObject of a form's
// dictionary, references followed; empty when absent or malformed.
cos::Dictionary form_resources(const cos::Document& doc, const cos::Dictionary& dict,
                               std::string_view key) {
  auto found = cos::get_path<cos::Dictionary>(doc, dict, {"Resources", key});
  return found ? std::move(*found) : cos::Dictionary();
}

void classify(const cos::Document& doc, PageColorSpaces& spaces) {
  for (const auto& [key, value] : spaces.merged) {
    const cos::Object space = resolved(doc, value);
    const cos::Array* array = space.as_array();
    if (array == nullptr || array->size() < 2) continue;
    const cos::Object family = resolved(doc, (*array)[0]);
    const cos::Object second = resolved(doc, (*array)[1]);
    const cos::Name* family_name = family.as_name();
    if (family_name == nullptr) continue;
    if (*family_name == "Separation") {
      const cos::Name* colorant = second.as_name();
      if (colorant == nullptr || *colorant == "None") continue;
      if (*colorant == "All") {
        spaces.registration = key;
      } else {
        spaces.spots.push_back({key, 1});
      }
    } else if (*family_name == "DeviceN") {
      if (const cos::Array* names = second.as_array()) spaces.spots.push_back({key, names->size()});
    }
  }
}

// The group texts of colourant `i` of a spot space of n colourants.
GroupColors spot_colors(std::size_t n, std::size_t i) {
  auto operands = [&](const char* tint) {
    std::string text;
    for (std::size_t j = 0; j < n; ++j) text += j == i ? tint : "0 ";
    return text;
  };
  return {operands("0.5 ") + "scn", operands("1 ") + "scn", operands("1 ") + "SCN"};
}

const std::array<GroupColors, 4> kProcessColors{{
    {"0.5 0 0 0 k", "1 0 0 0 k", "1 0 0 0 K"},
    {"0 0.5 0 0 k", "0 1 0 0 k", "0 1 0 0 K"},
    {"0 0 0.5 0 k", "0 0 1 0 k", "0 0 1 0 K"},
    {"0 0 0 0.5 k", "0 0 0 1 k", "0 0 0 1 K"},
}};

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

Result<void> cross_patch(std::string& out, float pos, float w, const cos::Name& registration) {
  out += "1 g\n";
  if (auto wr = square(out, pos, w); !wr) return wr;
  registration.render_append(out);
  out += " CS 1 SCN\n0 w\n0 j\n2 M\n";
  const float h = 0.5f * w;
  return draw_registration_target(out, pos + h, h, h);
}

Result<void> check_width(const ColorBarValues& values) {
  const float w = corvel::narrow_to_float(values.width);
  if (!(values.width > 0) || !std::isfinite(w)) {
    return step_refusal("ColorBar width must be a positive number, found " + shown_value(values.width));
  }
  if (values.hexagons && w / 2.4f > static_cast<float>(kMaxHexagonRings)) {
    return step_refusal("ColorBar width " + shown_value(values.width) + " needs more than " +
                         std::to_string(kMaxHexagonRings) + " hexagon rings per patch");
  }
  return corvel::ok();
}

struct BarPlacement {
  pdf::Rectangle clip;
  pdf::Matrix matrix;
  double length = 0;
};

BarPlacement place_bar(const ColorBarValues& v, double W, double H) {
  const double lm = v.long_margin;
  const double sm = v.short_margin;
  const double wd = v.width;
  const pdf::Matrix turn = pdf::Matrix::rotation(270);
  switch (v.location) {
    case ColorBarLocation::Top:
      return {{sm, lm, W - sm, H - lm}, {1, 0, 0, 1, sm, H - lm - wd}, W - 2 * sm};
    case ColorBarLocation::Bottom:
      return {{sm, lm, W - sm, H - lm}, {1, 0, 0, 1, sm, lm}, W - 2 * sm};
    case ColorBarLocation::Left:
      return {{lm, sm, W - lm, H - sm},
              pdf::Matrix::concat({1, 0, 0, 1, lm + wd, sm}, turn),
              H - 2 * sm};
    case ColorBarLocation::Right:
      break;
  }
  return {
      {lm, sm, W - lm, H - sm}, pdf::Matrix::concat({1, 0, 0, 1, W - lm, sm}, turn), H - 2 * sm};
}

// What a bar's content depends on besides the step's values: where it goes
// on the page, its length and the colour spaces it draws with.
std::string bar_key(const std::string& prelude, float length, const PageColorSpaces& spaces) {
  std::string key = prelude;
  key += std::to_string(std::bit_cast<std::uint32_t>(length));
  key += '\n';
  if (spaces.registration) spaces.registration->render_append(key);
  for (const SpotColorant& spot : spaces.spots) {
    key += '\n';
    spot.name.render_append(key);
    key += ' ' + std::to_string(spot.colorants);
  }
  return key;
}

}  // namespace

Result<PageColorSpaces> page_color_spaces(const cos::Document& doc,
                                          const pdf::AncestorStack& stack) {
  PageColorSpaces spaces;
  if (auto own =
          pdf::get_page_attribute<cos::Dictionary>(doc, stack, {"Resources", "ColorSpace"})) {
    spaces.merged = std::move(*own);
  }
  std::deque<cos::Object> queue;
  if (auto forms = pdf::get_page_attribute<cos::Dictionary>(doc, stack, {"Resources", "XObject"})) {
    for (const auto& [key, value] : *forms) queue.push_back(value);
  }
  std::set<cos::Id> visited;
  while (!queue.empty()) {
    const cos::Object value = std::move(queue.front());
    queue.pop_front();
    const auto id = value.as_ref();
    if (!id || !visited.insert(*id).second) continue;
    auto object = doc.get_object(*id);
    if (!object) continue;
    const cos::Stream* stream = object->as_stream();
    if (stream == nullptr) continue;
    for (const auto& [key, space] : form_resources(doc, stream->dictionary, "ColorSpace")) {
      insert_unique_resource(spaces.merged, key, space);
    }
    for (const auto& [key, form] : form_resources(doc, stream->dictionary, "XObject")) {
      queue.push_back(form);
    }
  }
  classify(doc, spaces);
  return spaces;
}

Result<void> draw_hexagons(std::string& out, float pos, float w, bool horizontal) {
  const auto& steps = horizontal ? kHorizontalSteps : kVerticalSteps;
  std::array<Step, 6> ring;
  ring.fill(Step{pos + 0.5f * w, 0.5f * w});
  for (std::uint32_t k = 1; k <= kMaxHexagonRings; ++k) {
    for (std::size_t i = 0; i < 6; ++i) ring[i] = {ring[i].x + steps[i].x, ring[i].y + steps[i].y};
    if (horizontal ? ring[0].x + 0.2f > pos + w : ring[0].y + 0.2f > w) return corvel::ok();
    for (std::size_t i = 0; i < 6; ++i) {
      if (auto wr = append_operation(out, {ring[i].x, ring[i].y}, i == 0 ? " m\n" : " l\n"); !wr) {
        return wr;
      }
    }
    out += "s\n";
  }
  return corvel::ok();
}

Result<void> draw_star_burst(std::string& out, float pos, float w) {
  out += "q ";
  if (auto wr = append_operation(out, {pos, 0, w, w}, " re W n\n"); !wr) return wr;
  const float cx = pos + 0.5f * w;
  const float cy = 0.5f * w;
  if (auto wr = append_operation(out, {cx, cy}, " m\n"); !wr) return wr;
  auto vertex = [&](std::size_t k, float sx, float sy) {
    return std::array<double, 2>{cx + sx * (w * kSines[k]), cy + sy * (w * kSines[18 - k])};
  };
  for (std::size_t i = 0; i <= 8; ++i) {
    const std::array<std::array<double, 2>, 8> wedges{
        vertex(2 * i, 1, 1),       vertex(2 * i + 1, 1, 1),  vertex(2 * i, -1, -1),
        vertex(2 * i + 1, -1, -1), vertex(2 * i + 1, -1, 1), vertex(2 * i + 2, -1, 1),
        vertex(2 * i + 1, 1, -1),  vertex(2 * i + 2, 1, -1)};
    for (std::size_t p = 0; p < 8; p += 2) {
      if (auto wr = append_operation(out, {wedges[p][0], wedges[p][1]}, " l\n"); !wr) return wr;
      if (auto wr = append_operation(out, {wedges[p + 1][0], wedges[p + 1][1]}, " l\nh\n"); !wr)
        return wr;
    }
  }
  out += "f\nQ\n";
  return corvel::ok();
}

Result<float> draw_color_bar_patches(std::string& out, const SpotColorant* spot,
                                     const GroupColors& colors, float pos, float length, float w,
                                     bool horizontal, const ColorBarValues& v) {
  const float start = pos;
  const float backing = (v.hexagons ? w : 0.0f) + (v.star_bursts ? w : 0.0f);
  if (backing > 0) {
    const int squares = (v.half_tone_rectangles ? 1 : 0) + (v.full_half_tone_triangles ? 1 : 0) +
                        (v.full_tone_rectangles ? 1 : 0);
    out += "1 g\n";
    if (auto wr = append_operation(out, {pos + w * static_cast<float>(squares), 0, backing, w},
                                   " re\nf\n");
        !wr) {
      return std::move(wr).error();
    }
  }
  if (spot != nullptr) {
    spot->name.render_append(out);
    out += " cs\n";
    spot->name.render_append(out);
    out += " CS\n";
  }
  if (v.half_tone_rectangles || v.full_half_tone_triangles) out += colors.half_fill + "\n";
  if (v.half_tone_rectangles) {
    if (auto wr = square(out, pos, w); !wr) return std::move(wr).error();
    pos += w;
    if (pos >= length) return pos - start;
  }
  if (v.full_half_tone_triangles) {
    if (auto wr = square(out, pos, w); !wr) return std::move(wr).error();
    out += colors.full_fill + "\n";
    if (auto wr = append_operation(out, {pos, 0}, " m\n"); !wr) return std::move(wr).error();
    if (auto wr = append_operation(out, {pos + w, 0}, " l\n"); !wr) return std::move(wr).error();
    if (auto wr = append_operation(out, {pos + w, w}, " l\nh\nf\n"); !wr)
      return std::move(wr).error();
    pos += w;
    if (pos >= length) return pos - start;
  }
  if (!v.full_half_tone_triangles && (v.full_tone_rectangles || v.hexagons || v.star_bursts)) {
    out += colors.full_fill + "\n";
  }
  if (v.full_tone_rectangles) {
    if (auto wr = square(out, pos, w); !wr) return std::move(wr).error();
    pos += w;
    if (pos >= length) return pos - start;
  }
  if (v.hexagons) {
    out += "0.4 w\n0 j\n2 M\n" + colors.full_stroke + "\n";
    if (auto wr = draw_hexagons(out, pos, w, horizontal); !wr) return std::move(wr).error();
    pos += w;
    if (pos >= length) return pos - start;
  }
  if (v.star_bursts) {
    if (auto wr = draw_star_burst(out, pos, w); !wr) return std::move(wr).error();
    pos += w;
  }
  return pos - start;
}

Result<void> draw_color_bar(std::string& out, float length, float w,
                            const std::optional<cos::Name>& registration,
                            const std::vector<SpotColorant>& spots, bool horizontal,
                            const ColorBarValues& v) {
  float pos = 0;
  float prev = 0;
  float last_cross = 0;
  std::uint64_t passes = 0;
  auto group = [&](const SpotColorant* spot, const GroupColors& colors) -> Result<bool> {
    auto used = draw_color_bar_patches(out, spot, colors, pos, length, w, horizontal, v);
    if (!used) return std::move(used).error();
    pos += *used;
    return pos >= length;
  };
  while (true) {
    const bool last = passes > 0 && !v.repeat;
    if (last && last_cross == prev) return corvel::ok();
    if (v.cross_hairs && registration) {
      if (auto wr = cross_patch(out, pos, w, *registration); !wr) return wr;
      pos += w;
      last_cross = pos;
    }
    if (last || pos >= length) return corvel::ok();
    if (v.cmyk) {
      for (const GroupColors& colors : kProcessColors) {
        auto full = group(nullptr, colors);
        if (!full) return std::move(full).error();
        if (*full) return corvel::ok();
      }
    }
    if (v.spot) {
      for (const SpotColorant& spot : spots) {
        for (std::size_t i = 0; i < spot.colorants; ++i) {
          auto full = group(&spot, spot_colors(spot.colorants, i));
          if (!full) return std::move(full).error();
          if (*full) return corvel::ok();
        }
      }
    }
    ++passes;
    if (pos == prev) return corvel::ok();
    prev = pos;
  }
}

Result<void> add_color_bars_to(cos::Document& doc, const ColorBarValues& values) {
  if (doc.is_encrypted()) return Error::msg("encrypted");
  if (auto checked = check_width(values); !checked) return checked;
  auto pages = select_pages(doc, values.page_range);
  if (!pages) return std::move(pages).error();

  const float w = corvel::narrow_to_float(values.width);
  const bool horizontal =
      values.location == ColorBarLocation::Top || values.location == ColorBarLocation::Bottom;
  std::optional<cos::Id> registration_space;
  SharedContent shared;
  pdf::CacheSweep sweep;
  for (pdf::PageEntry& page : *pages) {
    pdf::AncestorStack& stack = page.ancestors;
    auto spaces = page_color_spaces(doc, stack);
    if (!spaces) return std::move(spaces).error();
    cos::Dictionary resources;
    if (auto found = pdf::get_page_attribute<cos::Dictionary>(doc, stack, {"Resources"})) {
      resources = std::move(*found);
    }
    resources.set("ColorSpace", std::move(spaces->merged));
    if (values.cross_hairs && !spaces->registration) {
      if (!registration_space) {
        registration_space = doc.add_object(make_registration_color_space(doc));
      }
      const cos::Id space = *registration_space;
      auto name = cos::mutate_path(
          doc, resources, {"ColorSpace"}, cos::MutateOptions{.create = true, .indirect = true},
          [space](cos::Document&, cos::Object& value) -> Result<cos::Name> {
            return insert_unique_resource(value.make_dictionary(), cos::Name("csAll"),
                                          cos::Object(space));
          });
      if (!name) return std::move(name).error();
      spaces->registration = std::move(*name);
    }
    stack.page_mut().set("Resources", std::move(resources));

    auto m = pdf::page_matrix(doc, stack);
    if (!m) return std::move(m).error();
    auto boxes = pdf::page_boxes(doc, stack);
    if (!boxes) return std::move(boxes).error();
    auto inverse = m->inverse();
    if (!inverse) return std::move(inverse).error();
    const BarPlacement bar = place_bar(values, boxes->visible.width(), boxes->visible.height());
    if (bar.length / values.width > kMaxBarPatches) {
      return step_refusal("ColorBar width " + shown_value(values.width) + " gives more than " +
                           shown_value(kMaxBarPatches) + " patches along a bar of " +
                           shown_value(bar.length) + " points");
    }
    std::string prelude = "Q\nq\n";
    if (auto wr = inverse->write(prelude); !wr) return wr;
    prelude += " cm\n";
    if (auto wr = bar.clip.write_xywh(prelude); !wr) return wr;
    prelude += " re W n\n";
    if (auto wr = bar.matrix.write(prelude); !wr) return wr;
    prelude += " cm\n";
    auto prefix = shared.stream(doc, "q\n");
    if (!prefix) return std::move(prefix).error();
    const float length = corvel::narrow_to_float(bar.length);
    auto suffix = shared.stream(doc, bar_key(prelude, length, *spaces), [&]() -> Result<std::string> {
      std::string text = prelude;
      if (auto wr = draw_color_bar(text, length, w, spaces->registration, spaces->spots,
                                   horizontal, values);
          !wr) {
        return std::move(wr).error();
      }
      text += "Q\n";
      return text;
    });
    if (!suffix) return std::move(suffix).error();
    if (auto added = pdf::add_content_refs(doc, *prefix, stack, *suffix); !added) {
      return added;
    }
    doc.set_object(page.id, stack.page());
    sweep.tick(doc);
  }
  return corvel::ok();
}

corvel::Result<corvel::cos::Document> add_color_bars(corvel::cos::Document doc, const ColorBarValues& values) {
  if (auto done = add_color_bars_to(doc, values); !done) return std::move(done).error();
  return doc;
}

}  // namespace ops
