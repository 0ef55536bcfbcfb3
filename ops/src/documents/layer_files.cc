#include "documents/layer_files.h"

#include <set>
#include <utility>

#include "cos/lookup/path.h"

namespace ops {

std::vector<std::string> read_layer_names(const corvel::cos::Document& doc) {
  std::vector<std::string> names;
  auto groups =
      corvel::cos::get_path<corvel::cos::Array>(doc, doc.trailer(), {"Root", "OCProperties", "OCGs"});
  if (!groups) return names;
  std::set<std::string> seen;
  for (const corvel::cos::Object& element : *groups) {
    const auto id = element.as_ref();
    if (!id) continue;
    auto group = doc.get_object(*id);
    if (!group || group->as_dictionary() == nullptr) continue;
    const corvel::cos::Object* name = group->as_dictionary()->get("Name");
    if (name == nullptr) continue;
    auto text = name->into_text();
    if (text && seen.insert(*text).second) names.push_back(std::move(*text));
  }
  return names;
}

std::vector<LayerFile> layers_with_files(const corvel::cos::Document& doc,
                                         const std::vector<LayerFile>& listed) {
  if (!listed.empty()) return listed;
  std::vector<LayerFile> out;
  for (std::string& name : read_layer_names(doc)) out.push_back(LayerFile{std::move(name), doc.path()});
  return out;
}

std::vector<LayerFile> merged_layer_files(const corvel::cos::Document& target,
                                          const std::vector<LayerFile>& target_listed,
                                          const corvel::cos::Document& source,
                                          const std::vector<LayerFile>& source_listed) {
  std::vector<LayerFile> incoming = layers_with_files(source, source_listed);
  if (incoming.empty()) return target_listed;
  std::vector<LayerFile> out = layers_with_files(target, target_listed);
  std::set<std::pair<std::string, std::filesystem::path>> held;
  for (const LayerFile& layer : out) held.emplace(layer.layer, layer.file);
  for (LayerFile& layer : incoming) {
    if (held.emplace(layer.layer, layer.file).second) out.push_back(std::move(layer));
  }
  return out;
}

}  // namespace ops
