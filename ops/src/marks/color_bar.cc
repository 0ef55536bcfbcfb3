#include "marks/color_bar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <set>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "errors/encrypted_input.h"
#include "imposition/registration_color.h"
#include "marks/layers.h"
#include "marks/content_operations.h"
#include "marks/shared_content.h"
#include "pdf/content/content_streams.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "cos/store/cache_sweep.h"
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

Result<void> cross_patch(std::string& out, BarShapes& shapes, float pos, float w,
                         const cos::Name& registration) {
  out += "1 g\n";
  if (auto wr = square(out, pos, w); !wr) return wr;
  registration.render_append(out);
  out += " CS 1 SCN\n0 w\n0 j\n2 M\n";
  const float h = 0.5f * w;
  auto target = shapes.target(h);
  if (!target) return std::move(target).error();
  return place_form(out, pos + h, h, *target);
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

// The colour spaces a bar draws with, by the names it draws them with:
// the registration colour for its crosses, the spot colours for their
// groups. The bar's form carries them in its own resources.
cos::Dictionary bar_spaces(const PageColorSpaces& spaces, const ColorBarValues& v) {
  cos::Dictionary used;
  auto take = [&](const cos::Name& name) {
    if (const cos::Object* value = spaces.merged.get(name.as_bytes())) used.insert(name, *value);
  };
  if (v.cross_hairs && spaces.registration) take(*spaces.registration);
  if (v.spot) {
    for (const SpotColorant& spot : spaces.spots) take(spot.name);
  }
  return used;
}

// What a bar's drawing depends on besides the step's values: its length
// and the colour spaces it draws with, names and values.
Result<std::string> bar_key(float length, const PageColorSpaces& spaces, const cos::Dictionary& used,
                            const ColorBarValues& v) {
  std::string key = std::to_string(std::bit_cast<std::uint32_t>(length));
  if (v.cross_hairs && spaces.registration) {
    key += '\n';
    spaces.registration->render_append(key);
  }
  for (const SpotColorant& spot : spaces.spots) {
    if (!v.spot) break;
    key += '\n';
    spot.name.render_append(key);
    key += ' ' + std::to_string(spot.colorants);
  }
  for (const auto& [name, value] : used) {
    key += '\n';
    name.render_append(key);
    key += ' ';
    if (auto wr = value.render_append(key); !wr) return std::move(wr).error();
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

Result<void> draw_hexagons(std::string& out, BarShapes& shapes, float pos, float w,
                           bool horizontal) {
  const std::uint32_t rings = hexagon_rings(pos, w, horizontal);
  if (rings == 0) return corvel::ok();
  auto form = shapes.hexagons(w, horizontal, rings);
  if (!form) return std::move(form).error();
  return place_form(out, pos + 0.5f * w, 0.5f * w, *form);
}

Result<void> draw_star_burst(std::string& out, BarShapes& shapes, float pos, float w) {
  auto quadrant = shapes.star_quadrant(w);
  if (!quadrant) return std::move(quadrant).error();
  return place_star_burst(out, pos + 0.5f * w, 0.5f * w, *quadrant);
}

Result<float> draw_color_bar_patches(std::string& out, BarShapes& shapes,
                                     const SpotColorant* spot, const GroupColors& colors, float pos,
                                     float length, float w, bool horizontal,
                                     const ColorBarValues& v) {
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
    if (auto wr = draw_hexagons(out, shapes, pos, w, horizontal); !wr) return std::move(wr).error();
    pos += w;
    if (pos >= length) return pos - start;
  }
  if (v.star_bursts) {
    if (auto wr = draw_star_burst(out, shapes, pos, w); !wr) return std::move(wr).error();
    pos += w;
  }
  return pos - start;
}

Result<void> draw_color_bar(std::string& out, BarShapes& shapes, float length, float w,
                            const std::optional<cos::Name>& registration,
                            const std::vector<SpotColorant>& spots, bool horizontal,
                            const ColorBarValues& v) {
  float pos = 0;
  float prev = 0;
  float last_cross = 0;
  std::uint64_t passes = 0;
  auto group = [&](const SpotColorant* spot, const GroupColors& colors) -> Result<bool> {
    auto used = draw_color_bar_patches(out, shapes, spot, colors, pos, length, w, horizontal, v);
    if (!used) return std::move(used).error();
    pos += *used;
    return pos >= length;
  };
  while (true) {
    const bool last = passes > 0 && !v.repeat;
    if (last && last_cross == prev) return corvel::ok();
    if (v.cross_hairs && registration) {
      if (auto wr = cross_patch(out, shapes, pos, w, *registration); !wr) return wr;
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

namespace {

// The step's working values for one document.
struct BarRun {
  explicit BarRun(const ColorBarValues& v)
      : values(v),
        w(corvel::narrow_to_float(v.width)),
        horizontal(v.location == ColorBarLocation::Top || v.location == ColorBarLocation::Bottom) {}

  const ColorBarValues& values;
  float w = 0;
  bool horizontal = true;
  std::optional<cos::Id> registration_space;  // made on the first page that needs it
  SharedContent shared;
};

// The page's resources with its merged colour spaces (and the registration
// colour when the crosses need one); `spaces` learns the registration name
// and `used` the spaces the bar draws with.
Result<cos::Dictionary> bar_resources(cos::Document& doc, const pdf::AncestorStack& stack,
                                      BarRun& run, PageColorSpaces& spaces,
                                      cos::Dictionary& used) {
  used = bar_spaces(spaces, run.values);
  cos::Dictionary resources;
  if (auto found = pdf::get_page_attribute<cos::Dictionary>(doc, stack, {"Resources"})) {
    resources = std::move(*found);
  }
  resources.set("ColorSpace", std::move(spaces.merged));
  if (!run.values.cross_hairs || spaces.registration) return resources;
  if (!run.registration_space) {
    run.registration_space = doc.add_object(make_registration_color_space(doc));
  }
  const cos::Id space = *run.registration_space;
  auto name = cos::mutate_path(
      doc, resources, {"ColorSpace"}, cos::MutateOptions{.create = true, .indirect = true},
      [space](cos::Document&, cos::Object& value) -> Result<cos::Name> {
        return insert_unique_resource(value.make_dictionary(), cos::Name("csAll"),
                                      cos::Object(space));
      });
  if (!name) return std::move(name).error();
  used.insert(*name, cos::Object(space));
  spaces.registration = std::move(*name);
  return resources;
}

// The bar of `length` as a form in bar coordinates, made once for every
// page that draws the same bar. Its box reaches a patch beyond the bar on
// every side: what shows is cut by the page's clip.
Result<cos::Id> bar_form(cos::Document& doc, BarRun& run, float length,
                         const PageColorSpaces& spaces, cos::Dictionary used) {
  auto key = bar_key(length, spaces, used, run.values);
  if (!key) return std::move(key).error();
  return run.shared.form(doc, *key, [&]() -> Result<FormContent> {
    BarShapes shapes(doc, run.shared);
    FormContent form;
    if (auto wr = draw_color_bar(form.content, shapes, length, run.w, spaces.registration,
                                 spaces.spots, run.horizontal, run.values);
        !wr) {
      return std::move(wr).error();
    }
    const float w = run.w;
    auto box = form_box(-w, -w, std::max(length, w) + w, w + w);
    if (!box) return std::move(box).error();
    form.bbox = *box;
    if (!shapes.named().empty()) form.resources.set("XObject", cos::Object(shapes.named()));
    if (!used.empty()) form.resources.set("ColorSpace", cos::Object(std::move(used)));
    return form;
  });
}

// "Q\nq\n", the way back to the page as shown, the clip and the bar's
// place, the bar drawn under `name`, "Q\n".
Result<std::string> bar_suffix(const pdf::Matrix& inverse, const BarPlacement& bar,
                               const cos::Name& name) {
  std::string out = "Q\nq\n";
  if (inverse != pdf::Matrix::identity()) {
    if (auto wr = inverse.write(out); !wr) return std::move(wr).error();
    out += " cm\n";
  }
  if (auto wr = bar.clip.write_xywh(out); !wr) return std::move(wr).error();
  out += " re W n\n";
  if (auto wr = bar.matrix.write(out); !wr) return std::move(wr).error();
  out += " cm\n";
  name.render_append(out);
  out += " Do\nQ\n";
  return out;
}

Result<void> add_color_bar(cos::Document& doc, pdf::PageEntry& page, BarRun& run) {
  pdf::AncestorStack& stack = page.ancestors;
  auto spaces = page_color_spaces(doc, stack);
  if (!spaces) return std::move(spaces).error();
  cos::Dictionary used;
  auto resources = bar_resources(doc, stack, run, *spaces, used);
  if (!resources) return std::move(resources).error();

  auto m = pdf::page_matrix(doc, stack);
  if (!m) return std::move(m).error();
  auto boxes = pdf::page_boxes(doc, stack);
  if (!boxes) return std::move(boxes).error();
  auto inverse = m->inverse();
  if (!inverse) return std::move(inverse).error();
  const BarPlacement bar = place_bar(run.values, boxes->visible.width(), boxes->visible.height());
  if (bar.length / run.values.width > kMaxBarPatches) {
    return step_refusal("ColorBar width " + shown_value(run.values.width) + " gives more than " +
                        shown_value(kMaxBarPatches) + " patches along a bar of " +
                        shown_value(bar.length) + " points");
  }
  auto form =
      bar_form(doc, run, corvel::narrow_to_float(bar.length), *spaces, std::move(used));
  if (!form) return std::move(form).error();
  const cos::Id id = *form;
  auto name = cos::mutate_path(doc, *resources, {"XObject"}, cos::MutateOptions{.create = true},
                               [id](cos::Document&, cos::Object& value) {
                                 return put_under_free_name(value, cos::Name("ColorBar"), id);
                               });
  if (!name) return std::move(name).error();
  stack.page_mut().set("Resources", std::move(*resources));

  auto suffix_text = bar_suffix(*inverse, bar, *name);
  if (!suffix_text) return std::move(suffix_text).error();
  auto prefix = run.shared.stream(doc, "q\n");
  if (!prefix) return std::move(prefix).error();
  auto suffix = run.shared.stream(doc, *suffix_text);
  if (!suffix) return std::move(suffix).error();
  if (auto added = pdf::add_content_refs(doc, *prefix, stack, *suffix); !added) return added;
  doc.set_object(page.id, stack.page());
  return corvel::ok();
}

}  // namespace

Result<void> add_color_bars_to(cos::Document& doc, const ColorBarValues& values) {
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  if (auto checked = check_width(values); !checked) return checked;
  auto pages = select_pages(doc, values.page_range);
  if (!pages) return std::move(pages).error();

  BarRun run(values);
  cos::CacheSweep sweep;
  for (pdf::PageEntry& page : *pages) {
    if (auto done = add_color_bar(doc, page, run); !done) return done;
    doc.sweep_cache(sweep);
  }
  return corvel::ok();
}

corvel::Result<corvel::cos::Document> add_color_bars(corvel::cos::Document doc, const ColorBarValues& values) {
  if (auto done = add_color_bars_to(doc, values); !done) return std::move(done).error();
  return doc;
}

}  // namespace ops
