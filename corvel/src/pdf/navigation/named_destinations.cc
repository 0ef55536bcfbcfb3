/*
 * Resolves a destination name to its explicit array, caching at every level. find answers from
 * found_ or tries the /Dests dictionary and then the name tree, and explicit_destination unwraps
 * whatever value either one gives. The tree walk borrows pointers into objects kept in resolved_,
 * and the key indexes in leaf_keys_ point into the same objects, so these entries must stay in
 * place for as long as the lookups run. The caches are mutable members filled by const methods,
 * and nothing here refreshes them if the document changes.
 */
#include "pdf/navigation/named_destinations.h"

#include <set>
#include <utility>
#include <vector>

namespace corvel::pdf {

namespace {

const std::string* destination_key(const cos::Object& object) { return object.as_string_bytes(); }

// Whether a node's /Limits leave `key` out (a node without usable limits
// may hold any key).
bool limits_exclude(const cos::Document& doc, const cos::Dictionary& node, std::string_view key) {
  const cos::Object* limits = node.get("Limits");
  if (limits == nullptr) return false;
  const cos::Object pair = follow_destination(doc, *limits);
  const cos::Array* array = pair.as_array();
  if (array == nullptr || array->size() != 2) return false;
  const std::string* low = destination_key((*array)[0]);
  const std::string* high = destination_key((*array)[1]);
  // Limits in the wrong order are ignored, so that a badly written node is searched rather than
  // skipped.
  if (low == nullptr || high == nullptr || *high < *low) return false;
  return key < std::string_view(*low) || std::string_view(*high) < key;
}

}  // namespace

cos::Object follow_destination(const cos::Document& doc, cos::Object object) {
  for (std::size_t hops = 0; object.as_ref(); ++hops) {
    // Eight references are followed; if the result is still a reference, the chain counts as
    // broken, which also ends a cycle.
    if (hops == kMaxDestinationHops) return cos::Object();
    Result<cos::Object> next = doc.get_object(*object.as_ref());
    if (!next) return cos::Object();
    object = std::move(*next);
  }
  return object;
}

const cos::Dictionary* NamedDestinations::catalog() const {
  // A catalog that cannot be read is cached as null, so the attempt is not repeated.
  if (!catalog_) {
    const cos::Object* root = doc_.trailer().get("Root");
    catalog_ = root != nullptr ? follow_destination(doc_, *root) : cos::Object();
  }
  return catalog_->as_dictionary();
}

std::optional<cos::Object> NamedDestinations::find(const std::string& key) const {
  // Misses are stored as well, so a repeated unknown name costs no second walk and adds nothing to
  // the budget.
  if (const auto it = found_.find(key); it != found_.end()) return it->second;
  tree_budget_ += kDestinationTreeNodesPerName;
  std::optional<cos::Object> destination = find_in_dests(key);
  if (!destination) destination = find_in_tree(key);
  found_.emplace(key, destination);
  return destination;
}

std::optional<cos::Object> NamedDestinations::explicit_destination(const cos::Object& value) const {
  cos::Object target = follow_destination(doc_, value);
  if (const cos::Dictionary* dict = target.as_dictionary()) {
    const cos::Object* d = dict->get("D");
    if (d == nullptr) return std::nullopt;
    target = follow_destination(doc_, *d);
  }
  if (target.as_array() == nullptr) return std::nullopt;
  return target;
}

const cos::Object& NamedDestinations::resolved(const cos::Object& object) const {
  const std::optional<cos::Id> id = object.as_ref();
  if (!id) return object;
  if (const auto it = resolved_.find(*id); it != resolved_.end()) return it->second;
  // A std::map does not move its entries when others are added, so the returned reference stays
  // valid through later lookups.
  return resolved_.emplace(*id, follow_destination(doc_, object)).first->second;
}

const cos::Object* NamedDestinations::first_value(const cos::Dictionary& node,
                                                  std::string_view key) const {
  // The index is keyed by the node's address, which holds only because the node lives in an object
  // that is kept.
  auto [index, added] = leaf_keys_.try_emplace(&node);
  if (added) {
    const cos::Object* pairs = node.get("Names");
    const cos::Array* array = pairs != nullptr ? resolved(*pairs).as_array() : nullptr;
    for (std::size_t i = 0; array != nullptr && i + 1 < array->size(); i += 2) {
      // The first value of a key is the one readers take.
      if (const std::string* name = destination_key((*array)[i])) {
        // emplace leaves an existing entry alone, which makes the first value win. The view and
        // the pointer refer into the array, with no copy.
        index->second.emplace(*name, &(*array)[i + 1]);
      }
    }
  }
  const auto found = index->second.find(key);
  return found != index->second.end() ? found->second : nullptr;
}

std::optional<cos::Object> NamedDestinations::find_in_dests(std::string_view key) const {
  const cos::Dictionary* root = catalog();
  const cos::Object* dests = root != nullptr ? root->get("Dests") : nullptr;
  if (dests == nullptr) return std::nullopt;
  const cos::Dictionary* dict = resolved(*dests).as_dictionary();
  const cos::Object* value = dict != nullptr ? dict->get(key) : nullptr;
  if (value == nullptr) return std::nullopt;
  return explicit_destination(*value);
}

std::optional<cos::Object> NamedDestinations::find_in_tree(std::string_view key) const {
  const cos::Dictionary* root = catalog();
  const cos::Object* names = root != nullptr ? root->get("Names") : nullptr;
  if (names == nullptr) return std::nullopt;
  const cos::Dictionary* names_dict = resolved(*names).as_dictionary();
  const cos::Object* tree = names_dict != nullptr ? names_dict->get("Dests") : nullptr;
  if (tree == nullptr) return std::nullopt;

  std::set<cos::Id> seen;
  // Depth-first in key order: the kids are pushed last to first.
  std::vector<std::pair<const cos::Object*, std::size_t>> stack{{tree, 0}};
  // Both counters run across all lookups: the first name may read up to 10,064 nodes, and nodes it
  // leaves unread remain available to later names.
  while (!stack.empty() && tree_nodes_read_ < tree_budget_) {
    const auto [object, depth] = stack.back();
    stack.pop_back();
    // A node reached twice by reference is skipped, which breaks cycles; direct nodes have no id
    // and are bounded by depth and budget.
    if (const std::optional<cos::Id> id = object->as_ref(); id && !seen.insert(*id).second)
      continue;
    const cos::Dictionary* dict = resolved(*object).as_dictionary();
    if (dict == nullptr) continue;
    ++tree_nodes_read_;
    // The root's own /Limits are not consulted, so a wrong pair there cannot hide the whole tree.
    if (depth > 0 && limits_exclude(doc_, *dict, key)) continue;
    // The first match ends the walk even if its value is no usable destination.
    if (const cos::Object* value = first_value(*dict, key)) return explicit_destination(*value);
    const cos::Object* kids = dict->get("Kids");
    if (kids == nullptr || depth >= kMaxDestinationTreeDepth) continue;
    const cos::Array* array = resolved(*kids).as_array();
    if (array == nullptr) continue;
    for (std::size_t i = array->size(); i > 0; --i) stack.emplace_back(&(*array)[i - 1], depth + 1);
  }
  return std::nullopt;
}

}  // namespace corvel::pdf
