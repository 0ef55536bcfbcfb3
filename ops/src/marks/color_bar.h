#pragma once
// Colour bars: a strip of full-tone and half-tone patches of the process
// colours and of every spot colour a page uses, with optional triangles,
// hexagon rings, star bursts and registration crosses, along one edge of
// the page as it is shown, for the press operator to measure. A bar is a
// Form XObject drawn by every page of its size; the shapes it repeats are
// forms of their own (color_bar_shapes.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "marks/color_bar_shapes.h"
#include "pdf/pages/ancestor_stack.h"
#include "steps/mark_values.h"

namespace ops {

// A bar of more patches than this is a width typed wrong (a 0.01-point
// patch on a roll), not a bar anyone measures.
inline constexpr double kMaxBarPatches = 100'000;

// One spot colour space of a page: its resource name and its colourants.
struct SpotColorant {
  corvel::cos::Name name;
  std::size_t colorants = 1;
};

// The colour spaces a page draws with: its own and those of every Form
// XObject it reaches, merged under names free of clashes.
struct PageColorSpaces {
  corvel::cos::Dictionary merged;
  std::vector<SpotColorant> spots;
  std::optional<corvel::cos::Name> registration;  // a Separation over "All"
};
corvel::Result<PageColorSpaces> page_color_spaces(const corvel::cos::Document& doc,
                                                  const corvel::pdf::AncestorStack& stack);

// The operator texts of one patch group.
struct GroupColors {
  std::string half_fill;
  std::string full_fill;
  std::string full_stroke;
};

// One group from `pos` (bar coordinates) of the enabled patch kinds;
// returns the length it used, stopping at the bar's length `length`.
corvel::Result<float> draw_color_bar_patches(std::string& out, BarShapes& shapes,
                                             const SpotColorant* spot, const GroupColors& colors,
                                             float pos, float length, float w, bool horizontal,
                                             const ColorBarValues& values);
// The hexagon rings and the star burst of the patch at `pos`, placed from
// their forms.
corvel::Result<void> draw_hexagons(std::string& out, BarShapes& shapes, float pos, float w,
                                   bool horizontal);
corvel::Result<void> draw_star_burst(std::string& out, BarShapes& shapes, float pos, float w);

// The whole bar of a page: crosses in `registration`, the process groups,
// the spot groups, repeated with "repeat" until the bar is full.
corvel::Result<void> draw_color_bar(std::string& out, BarShapes& shapes, float length, float w,
                                    const std::optional<corvel::cos::Name>& registration,
                                    const std::vector<SpotColorant>& spots, bool horizontal,
                                    const ColorBarValues& values);

// Draws the bar on the pages "pageRange" selects. Refuses an encrypted
// document, a width that is not a positive finite number and a bar of
// more than kMaxBarPatches patches.
corvel::Result<void> add_color_bars_to(corvel::cos::Document& doc, const ColorBarValues& values);

// The ColorBar step: add_color_bars_to on the document, handed back.
corvel::Result<corvel::cos::Document> add_color_bars(corvel::cos::Document doc,
                                                     const ColorBarValues& values);

}  // namespace ops
