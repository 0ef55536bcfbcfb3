#include "imposition/crop_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "cos/objects/number.h"
#include "imposition/registration_color.h"
#include "numbers/saturate.h"
#include "pdf/geometry/content_number.h"
#include "steps/step_error.h"

namespace ops {
namespace {

using corvel::Result;
using corvel::pdf::Rectangle;
using Pair = std::pair<float, float>;

// One (lower, upper) pair per cell edge couple, sorted, equal pairs once.
struct EdgeLists {
  std::vector<Pair> rows;     // (lower y, upper y)
  std::vector<Pair> columns;  // (left x, right x)
};

void sort_unique(std::vector<Pair>& pairs) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

EdgeLists collect_edges(std::span<const Rectangle> cells) {
  EdgeLists edges;
  edges.rows.reserve(cells.size());
  edges.columns.reserve(cells.size());
  for (const Rectangle& cell : cells) {
    edges.rows.emplace_back(corvel::narrow_to_float(cell.y0), corvel::narrow_to_float(cell.y1));
    edges.columns.emplace_back(corvel::narrow_to_float(cell.x0), corvel::narrow_to_float(cell.x1));
  }
  sort_unique(edges.rows);
  sort_unique(edges.columns);
  return edges;
}

// "x0 y0 m x1 y1 l S\n".
Result<void> segment(std::string& out, float x0, float y0, float x1, float y1) {
  const std::array<double, 2> from{x0, y0};
  const std::array<double, 2> to{x1, y1};
  if (auto w = corvel::pdf::append_content_numbers(from, out); !w) return w;
  out += " m ";
  if (auto w = corvel::pdf::append_content_numbers(to, out); !w) return w;
  out += " l S\n";
  return corvel::ok();
}

// A mark along x at height y (or along y at x), less what of it lies in
// a cut block.
Result<void> clear_segment(std::string& out, const MarkClearance& clearance, bool along_x,
                           float level, float from, float to) {
  for (const auto& [a, b] : clearance.clear_parts(along_x, level, from, to)) {
    auto w = along_x ? segment(out, a, level, b, level) : segment(out, level, a, level, b);
    if (!w) return w;
  }
  return corvel::ok();
}

// A registration target centred on (x, y), `half` out each way, unless
// it would reach into a cut block.
Result<void> clear_target(std::string& out, const MarkClearance& clearance, float x, float y,
                          float half) {
  if (clearance.meets_block(Rectangle{x - half, y - half, x + half, y + half})) {
    return corvel::ok();
  }
  return draw_registration_target(out, x, y, half);
}

// A line width: the 64-bit value in its shortest exact decimal form.
Result<void> line_width(std::string& out, double width) {
  if (!std::isfinite(width)) {
    return step_refusal("The crop marks' line thickness is not a finite number");
  }
  corvel::cos::format_number(width, out);
  out += " w\n";
  return corvel::ok();
}

// The segments and centre marks, once, in the colour and width set.
Result<void> draw_crop_mark_lines(const EdgeLists& edges, const CropMarkValues& settings,
                                  const Rectangle& area, const MarkClearance& clearance,
                                  std::string& out) {
  const double length = settings.line_length;
  const double distance = settings.line_distance;
  const float left_inner = corvel::narrow_to_float(area.x0 - distance);
  const float left_outer = corvel::narrow_to_float(area.x0 - distance - length);
  const float right_inner = corvel::narrow_to_float(area.x1 + distance);
  const float right_outer = corvel::narrow_to_float(area.x1 + distance + length);
  const float bottom_inner = corvel::narrow_to_float(area.y0 - distance);
  const float bottom_outer = corvel::narrow_to_float(area.y0 - distance - length);
  const float top_inner = corvel::narrow_to_float(area.y1 + distance);
  const float top_outer = corvel::narrow_to_float(area.y1 + distance + length);

  for (const auto& [ya, yb] : edges.rows) {
    for (float y : {ya, yb}) {
      if (auto w = clear_segment(out, clearance, true, y, left_inner, left_outer); !w) return w;
      if (auto w = clear_segment(out, clearance, true, y, right_inner, right_outer); !w) return w;
    }
  }
  for (const auto& [xa, xb] : edges.columns) {
    for (float x : {xa, xb}) {
      if (auto w = clear_segment(out, clearance, false, x, bottom_inner, bottom_outer); !w) {
        return w;
      }
      if (auto w = clear_segment(out, clearance, false, x, top_inner, top_outer); !w) return w;
    }
  }
  if (!settings.center_marks) return corvel::ok();

  // Half a mark long, so each cross is exactly as long as a mark.
  const float half = corvel::narrow_to_float(length) / 2.0f;
  for (const auto& [ya, yb] : edges.rows) {
    const float c = (yb - ya) * 0.5f + ya;
    if (auto w = clear_target(out, clearance, right_inner + half, c, half); !w) return w;
    if (auto w = clear_target(out, clearance, left_outer + half, c, half); !w) return w;
  }
  for (const auto& [xa, xb] : edges.columns) {
    const float c = (xb - xa) * 0.5f + xa;
    if (auto w = clear_target(out, clearance, c, bottom_outer + half, half); !w) return w;
    if (auto w = clear_target(out, clearance, c, top_inner + half, half); !w) return w;
  }
  return corvel::ok();
}

}  // namespace

Result<void> write_crop_marks(std::span<const Rectangle> cells, const CropMarkValues& settings,
                              const Rectangle& area, const MarkClearance& clearance,
                              const corvel::cos::Name& color_space, std::string& out) {
  if (!settings.crop_marks) return corvel::ok();
  const EdgeLists edges = collect_edges(cells);
  if (settings.white_border) {
    if (auto w = line_width(out, 3 * settings.line_thickness); !w) return w;
    out += "1 G\n";
    if (auto w = draw_crop_mark_lines(edges, settings, area, clearance, out); !w) return w;
  }
  if (auto w = line_width(out, settings.line_thickness); !w) return w;
  if (color_space.is_empty()) {
    out += "0 0 0 1 K\n";
  } else {
    color_space.render_append(out);
    out += " CS 1 SCN\n";
  }
  return draw_crop_mark_lines(edges, settings, area, clearance, out);
}

}  // namespace ops
