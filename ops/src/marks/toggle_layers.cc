/*
 * Switches named layers by moving their group references between the /ON and /OFF arrays of the
 * default configuration. toggle_document_layers() first notes the names that match no group, then
 * maps each name to a group id while cleaning the usage entries, then collects the ids to switch
 * and edits both arrays in one mutation. The edits are made in place, so an error partway can
 * leave some of them in the document.
 */
#include "marks/toggle_layers.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"

namespace ops {

namespace cos = corvel::cos;
using corvel::Result;

namespace {

using RefSet = std::set<cos::Id>;

// Takes the members of `remove` out of the array and appends, in set
// order, the members of `add` it does not hold yet. Elements that are not
// references stay where they are.
void move_layer_references(cos::Object& value, const RefSet& remove, const RefSet& add) {
  cos::Array& array = value.make_array();
  // Erases every occurrence of a removed id, so an id listed twice is gone altogether. For
  // example, [5 7 5] with `remove` {5} and `add` {9} becomes [7], then [7 9].
  std::erase_if(array.items(), [&remove](const cos::Object& e) {
    const auto id = e.as_ref();
    return id && remove.contains(*id);
  });
  // Collected after the erasing, so an id that is in both sets counts as absent and is appended
  // again.
  RefSet held;
  for (const cos::Object& e : array) {
    if (const auto id = e.as_ref()) held.insert(*id);
  }
  for (const cos::Id id : add) {
    if (!held.contains(id)) array.push(cos::Object(id));
  }
}

// The first pair naming the group decides whether its usage is edited.
const LayerSwitch* first_pair_named(const ToggleLayersValues& values, const std::string& name) {
  for (const LayerSwitch& pair : values.layers) {
    if (pair.name == name) return &pair;
  }
  return nullptr;
}

Result<void> remove_print_and_view_usage(cos::Document& doc, const OcgEntry& entry) {
  // The entry is const, so a copy is edited and then stored whole under the group's id; if the
  // edit fails, the stored group stays as it was.
  cos::Dictionary copy = entry.dictionary;
  auto edited = cos::mutate_path(doc, copy, {"Usage"}, cos::MutateOptions{.create = true},
                                 [](cos::Document&, cos::Object& value) -> Result<void> {
                                   if (cos::Dictionary* usage = value.as_dictionary()) {
                                     usage->remove("Print");
                                     usage->remove("View");
                                   }
                                   return corvel::ok();
                                 });
  if (!edited) return edited;
  doc.set_object(entry.id, std::move(copy));
  return corvel::ok();
}

}  // namespace

Result<void> toggle_document_layers(cos::Document& doc, const ToggleLayersValues& values,
                                    UnmatchedLayers* unmatched) {
  // Without /OCProperties no group can be named; writing one would leave
  // a dictionary without the /OCGs every reader requires.
  auto properties = cos::get_path<cos::Object>(doc, doc.trailer(), {"Root", "OCProperties"});
  if (!properties || properties->is_null()) {
    // With an empty list of layers, every name that a pair switches is noted as unmatched.
    if (unmatched != nullptr) *unmatched = find_unmatched_layers(values, {});
    return corvel::ok();
  }

  auto entries = find_ocgs_by_name(doc);
  if (!entries) return std::move(entries).error();
  if (unmatched != nullptr) {
    // These views point into the strings of `entries`, which must stay unchanged while they are
    // used.
    std::vector<std::string_view> names;
    names.reserve(entries->size());
    for (const OcgEntry& entry : *entries) names.emplace_back(entry.name);
    *unmatched = find_unmatched_layers(values, names);
  }

  std::map<std::string, cos::Id> by_name;
  for (const OcgEntry& entry : *entries) {
    // A later group replaces an earlier one of the same name: with "Art" as 4 and then 9, only 9
    // is switched, though the loop cleans the usage of both.
    by_name.insert_or_assign(entry.name, entry.id);
    // The edit runs with `create`, so groups without /Usage are passed over here; they have
    // nothing to remove.
    if (!entry.dictionary.contains("Usage")) continue;
    const LayerSwitch* pair = first_pair_named(values, entry.name);
    if (pair == nullptr || pair->action == LayerAction::NoChange) continue;
    if (auto edited = remove_print_and_view_usage(doc, entry); !edited) return edited;
  }

  RefSet on;
  RefSet off;
  for (const LayerSwitch& pair : values.layers) {
    const auto found = by_name.find(pair.name);
    // A name that no group bears is skipped, not refused; `unmatched` is where it shows.
    if (found == by_name.end()) continue;
    if (pair.action == LayerAction::On) on.insert(found->second);
    if (pair.action == LayerAction::Off) off.insert(found->second);
  }

  return doc.mutate_path(
      {"Root", "OCProperties", "D"}, cos::MutateOptions{.create = true},
      [&on, &off](cos::Document& d, cos::Object& value) -> Result<void> {
        // The two moves mirror each other: switching group 4 on takes it out of /OFF and adds it
        // to /ON. `create` is set because a configuration may lack either array.
        const cos::MutateOptions create{.create = true};
        auto moved = cos::mutate_object_path(d, value, {"OFF"}, create,
                                             [&](cos::Document&, cos::Object& v) -> Result<void> {
                                               move_layer_references(v, on, off);
                                               return corvel::ok();
                                             });
        if (!moved) return moved;
        return cos::mutate_object_path(d, value, {"ON"}, create,
                                       [&](cos::Document&, cos::Object& v) -> Result<void> {
                                         move_layer_references(v, off, on);
                                         return corvel::ok();
                                       });
      });
}

corvel::Result<corvel::cos::Document> toggle_layers(corvel::cos::Document doc,
                                                    const ToggleLayersValues& values,
                                                    UnmatchedLayers* unmatched) {
  // The document was taken by value, so on failure its partly edited state is dropped with it.
  if (auto done = toggle_document_layers(doc, values, unmatched); !done) {
    return std::move(done).error();
  }
  return doc;
}

}  // namespace ops
