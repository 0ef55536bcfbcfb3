#pragma once
// The layer names a ToggleLayers step switches on or off that no layer of
// the document bears. They are no error: the step switches the others and
// changes nothing for them, and the runner warns, naming the document,
// so that a mistyped name shows beside the names the document has.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "steps/nest_values.h"

namespace ops {

// Enough to see a misspelling beside the right name; a document with more
// layers than this (or a step with more unknown names) is machine-made, and
// a warning of every name would be longer than anyone reads.
inline constexpr std::size_t kLayerNamesShown = 10;

struct UnmatchedLayers {
  // The first kLayerNamesShown unmatched names, in the step's order, each
  // once, and how many there are.
  std::vector<std::string> names;
  std::size_t name_count = 0;
  // The first kLayerNamesShown names of the document's layers, in their
  // order, each once, and how many distinct names there are.
  std::vector<std::string> layers;
  std::size_t layer_count = 0;
  // For a document whose layers came from several files: the files of each
  // name in `layers` ("b.pdf", or "b.pdf and d.pdf" for a name two files
  // bear), as messages name them; empty otherwise.
  std::vector<std::string> files;

  bool empty() const { return name_count == 0; }

  // `no layer is named "Dielinez", so it was not switched: the file's
  // layers are "Dielines" and "CutterMarks"`; "no layers are named "A" or
  // "B", so they were not ..." for several; "the file's only layer is" for
  // one and "the file has no layers" for none. Every name is quoted in part.
  // With `files`, each file follows its layers:
  // `the layers are "Dielines" and "CutterMarks" of b.pdf and "Art" of
  // c.pdf`.
  std::string describe() const;
};

// The names of the pairs of `values` that switch a layer on or off and that
// none of `layers` (the names of the document's layers, in their order)
// is, compared byte for byte.
UnmatchedLayers find_unmatched_layers(const ToggleLayersValues& values,
                                      std::span<const std::string_view> layers);

}  // namespace ops
