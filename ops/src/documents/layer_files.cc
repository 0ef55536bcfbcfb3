/*
 * Reads the names of a document's layers from its catalogue and pairs them with files.
 * find_ocgs_by_name does the reading, read_layer_names reduces its entries to distinct names, and
 * layers_with_files adds the document's path unless a list is already kept. merged_layer_files
 * joins two such lists; the documents themselves are only read.
 */
#include "documents/layer_files.h"

#include <set>
#include <utility>

#include "cos/lookup/path.h"

namespace ops {

corvel::Result<std::vector<OcgEntry>> find_ocgs_by_name(const corvel::cos::Document& doc) {
  std::vector<OcgEntry> entries;
  auto ocgs = corvel::cos::get_path<corvel::cos::Array>(doc, doc.trailer(),
                                                      {"Root", "OCProperties", "OCGs"});
  if (!ocgs) return entries;
  for (const corvel::cos::Object& element : *ocgs) {
    const auto id = element.as_ref();
    if (!id) continue;
    auto group = doc.get_object(*id);
    // One unreadable group discards the entries gathered so far, so read_layer_names then returns
    // no names at all.
    if (!group) return std::move(group).error();
    const corvel::cos::Dictionary* dict = group->as_dictionary();
    if (dict == nullptr) continue;
    const corvel::cos::Object* name = dict->get("Name");
    if (name == nullptr) continue;
    auto text = name->into_text();
    if (!text) continue;
    entries.push_back(OcgEntry{std::move(*text), *id, *dict});
  }
  return entries;
}

std::vector<std::string> read_layer_names(const corvel::cos::Document& doc) {
  std::vector<std::string> names;
  auto entries = find_ocgs_by_name(doc);
  if (!entries) return names;
  std::set<std::string> seen;
  for (OcgEntry& entry : *entries) {
    // The set takes its own copy, so the name can still be moved out afterwards. Groups A, B, A
    // give A, B.
    if (seen.insert(entry.name).second) names.push_back(std::move(entry.name));
  }
  return names;
}

std::vector<LayerFile> layers_with_files(const corvel::cos::Document& doc,
                                         const std::vector<LayerFile>& listed) {
  if (!listed.empty()) return listed;
  std::vector<LayerFile> out;
  for (std::string& name : read_layer_names(doc)) {
    out.push_back(LayerFile{std::move(name), doc.path()});
  }
  return out;
}

std::vector<LayerFile> merged_layer_files(const corvel::cos::Document& target,
                                          const std::vector<LayerFile>& target_listed,
                                          const corvel::cos::Document& source,
                                          const std::vector<LayerFile>& source_listed) {
  std::vector<LayerFile> incoming = layers_with_files(source, source_listed);
  // Decided before the target's layers are looked up: otherwise a target without a list would
  // start keeping one although nothing came in.
  if (incoming.empty()) return target_listed;
  std::vector<LayerFile> out = layers_with_files(target, target_listed);
  std::set<std::pair<std::string, std::filesystem::path>> held;
  for (const LayerFile& layer : out) held.emplace(layer.layer, layer.file);
  for (LayerFile& layer : incoming) {
    // Only incoming layers are filtered, against the target's and each other; entries already in
    // the target's list all stay, in their order.
    if (held.emplace(layer.layer, layer.file).second) out.push_back(std::move(layer));
  }
  return out;
}

}  // namespace ops
