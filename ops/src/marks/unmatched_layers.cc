#include "marks/unmatched_layers.h"

#include <algorithm>
#include <set>

#include "text/quoted_text.h"

namespace ops {
namespace {

// `"a", "b" and "c"`, or with `last_word` "or"; past the names shown,
// `and 3 more`.
std::string quoted_list(const std::vector<std::string>& names, std::size_t count,
                        std::string_view last_word) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      const bool last = i + 1 == names.size() && names.size() == count;
      text += last ? " " + std::string(last_word) + " " : ", ";
    }
    text += corvel::quote_text(names[i], "\"", "\"");
  }
  if (names.size() < count) {
    text += " " + std::string(last_word) + " " + std::to_string(count - names.size()) + " more";
  }
  return text;
}

// Appends `name` to the names shown unless it is there or they are full;
// `seen` tells whether it was met before.
void keep_name(std::string_view name, std::set<std::string_view>& seen,
               std::vector<std::string>& shown, std::size_t& count) {
  if (!seen.insert(name).second) return;
  ++count;
  if (shown.size() < kLayerNamesShown) shown.emplace_back(name);
}

// `"a" and "b" of one.pdf and "c" of two.pdf`: the layers shown, grouped
// by file in the order the files first come, then how many are not shown.
std::string layers_by_file(const std::vector<std::string>& layers,
                           const std::vector<std::string>& files, std::size_t count) {
  std::vector<std::string> order;
  for (const std::string& file : files) {
    if (std::find(order.begin(), order.end(), file) == order.end()) order.push_back(file);
  }
  std::string text;
  for (std::size_t f = 0; f < order.size(); ++f) {
    std::vector<std::string> of_file;
    for (std::size_t i = 0; i < layers.size() && i < files.size(); ++i) {
      if (files[i] == order[f]) of_file.push_back(layers[i]);
    }
    if (f > 0) text += f + 1 == order.size() && layers.size() == count ? " and " : ", ";
    text += quoted_list(of_file, of_file.size(), "and") + " of " + order[f];
  }
  if (layers.size() < count) text += " and " + std::to_string(count - layers.size()) + " more";
  return text;
}

}  // namespace

std::string UnmatchedLayers::describe() const {
  std::string text = name_count == 1 ? "no layer is named " : "no layers are named ";
  text += quoted_list(names, name_count, "or");
  text += name_count == 1 ? ", so it was not switched: " : ", so they were not switched: ";
  if (layer_count == 0) return text + "the file has no layers";
  if (!files.empty() && files.size() == layers.size()) {
    return text + "the layers are " + layers_by_file(layers, files, layer_count);
  }
  text += layer_count == 1 ? "the file's only layer is " : "the file's layers are ";
  return text + quoted_list(layers, layer_count, "and");
}

UnmatchedLayers find_unmatched_layers(const ToggleLayersValues& values,
                                      std::span<const std::string_view> layers) {
  UnmatchedLayers out;
  std::set<std::string_view> present;
  for (std::string_view layer : layers) keep_name(layer, present, out.layers, out.layer_count);
  std::set<std::string_view> missing;
  for (const LayerSwitch& pair : values.layers) {
    if (pair.action == LayerAction::NoChange || present.contains(pair.name)) continue;
    keep_name(pair.name, missing, out.names, out.name_count);
  }
  return out;
}

}  // namespace ops
