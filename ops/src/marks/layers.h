#pragma once
// The optional-content layers that cutter marks and dielines are drawn in:
// the group of each layer name in the document's /OCProperties (found
// again by name on a later run, made visible and listed in the order),
// the non-printing state of the dielines layer, one Separation colour
// space per layer, and the entry of a layer into a page's resources under
// names that do not clash with what the page already holds.

#include <optional>
#include <string>
#include <string_view>

#include "cos/document/document.h"
#include "cos/mutation/mutate_options.h"
#include "cos/objects/object.h"
#include "errors/result.h"

namespace ops {

// A layer made for one run: its name (trimmed), its group and the
// Separation colour space its content is painted in.
struct MarkLayer {
  std::string name;
  corvel::cos::Id ocg;
  corvel::cos::Id color_space;
};

// The names under which a layer is entered on one page: the /Properties
// name (written after "/OC") and the /ColorSpace name.
struct MarkLayerNames {
  corvel::cos::Name properties;
  corvel::cos::Name color_space;
};

// What the group search is given.
struct OcgSpec {
  std::string_view name;
  std::optional<corvel::cos::Dictionary> usage;  // the dielines layer's only
  corvel::cos::MutateOptions options;
};

struct DielinesColor {
  float red = 0;
  float green = 0;
  float blue = 0;
};

// Numbered names tried after the base name: base2 ... base1001. A page
// that holds all of them is refused rather than overwritten.
inline constexpr int kLastNumberedName = 1001;

corvel::Result<MarkLayer> make_marks_layer(corvel::cos::Document& doc, std::string_view name);
corvel::Result<MarkLayer> make_dielines_layer(corvel::cos::Document& doc, std::string_view name,
                                              std::string_view color);

// "#rrggbb" (anything after the seventh byte ignored) as three fractions
// of 255.
corvel::Result<DielinesColor> parse_dielines_color(std::string_view text);

// The group of the layer in the /OCProperties value: found or made,
// removed from /D/OFF, listed once in /D/ON and /D/Order.
corvel::Result<corvel::cos::Id> attach_mark_layer(corvel::cos::Document& doc,
                                                  corvel::cos::Object& properties,
                                                  const OcgSpec& spec);

// The first group of /OCGs whose /Name reads as the layer name (both as
// PDF text strings), with the usage merged in; else a new group appended.
corvel::Result<corvel::cos::Id> find_or_create_ocg(corvel::cos::Document& doc,
                                                   corvel::cos::Object& ocgs, const OcgSpec& spec);

// Appends a reference to `id` to the array unless it holds one already.
void push_unique_reference(corvel::cos::Object& array, corvel::cos::Id id);
// Appends << /Event /Print /Category [/Print] /OCGs [id] >>, every time.
void append_print_auto_state(corvel::cos::Object& array, corvel::cos::Id id);

// Enters the layer into a page's /Resources value: its group under
// /Properties, its colour space under /ColorSpace.
corvel::Result<MarkLayerNames> register_layer_resources(corvel::cos::Document& doc,
                                                        corvel::cos::Object& resources,
                                                        const MarkLayer& layer);

// Stores a reference to `id` in the dictionary value under `base`, or
// returns `base` when it already holds that very reference; otherwise
// under the first free name of base2 ... base1001 (a numbered name is never
// reused). All of them taken is an error.
corvel::Result<corvel::cos::Name> put_under_free_name(corvel::cos::Object& dict,
                                                      const corvel::cos::Name& base,
                                                      corvel::cos::Id id);

}  // namespace ops
