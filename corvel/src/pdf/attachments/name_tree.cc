/*
 * Adds one key and its value reference to a sorted name tree, going from the root to a single
 * leaf. At each level the kids wait in a queue, and the first whose /Limits admit the key is
 * taken, its limits widened when needed. The descent then replaces the queue with that node's
 * kids, until a /Names array receives the pair. One binary search serves both the comparison with
 * the limits and the place in the leaf, so both use the same bytewise order.
 */
#include "pdf/attachments/name_tree.h"

#include <deque>

namespace corvel::pdf {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Id;
using cos::Object;

Error bad_tree() { return Error::pdf(PdfError::bad_name_tree()); }

// The view borrows the object's bytes, so it must not outlive or span a change to that object. An
// object that is neither name nor string clears `valid`, which is never set back to true here.
std::string_view key_bytes(const Object& object, bool& valid) {
  if (const cos::Name* name = object.as_name()) return name->as_bytes();
  if (const std::string* s = object.as_string_bytes()) return *s;
  valid = false;
  return {};
}

struct QueuedNode {
  Id id;
  bool last = false;
};

// Widens the node's /Limits for the key. Returns false when the key lies
// above the limits of a node that is not the last kid: the key belongs to a
// later sibling.
Result<bool> widen_limits(Dictionary& node, const std::string& key, bool last) {
  Object* limits = node.get_mut("Limits");
  if (limits == nullptr) return true;
  Array* bounds = limits->as_array();
  if (bounds == nullptr) return true;
  if (bounds->size() != 2) return bad_tree();
  // With stride 1 the position tells where the key lies: for limits (b) and (f), "a" gives 0, "d"
  // gives 1 and "g" gives 2.
  Result<std::size_t> position = name_tree_key_position(bounds->items(), 1, key);
  if (!position) return std::move(position).error();
  if (*position == 2) {
    if (!last) return false;
    (*bounds)[1] = cos::ParensString{key};
  } else if (*position == 0) {
    (*bounds)[0] = cos::ParensString{key};
  }
  return true;
}

// Puts the pair into a /Names array; an equal key gets the new value.
Result<void> insert_pair(Array& names, std::string key, Id value) {
  if (names.size() % 2 != 0) return bad_tree();
  Result<std::size_t> position = name_tree_key_position(names.items(), 2, key);
  if (!position) return std::move(position).error();
  bool valid = true;
  // The search returns the first key not less than the new one, so an equal key can only be here.
  // It has also checked every key, so `valid` needs no second look.
  if (*position < names.size() && key_bytes(names[*position], valid) == key) {
    names[*position + 1] = Object(value);
    return ok();
  }
  names.insert(*position, cos::ParensString{std::move(key)});
  names.insert(*position + 1, Object(value));
  return ok();
}

bool has_kids(const Dictionary& node) {
  const Object* kids = node.get("Kids");
  return kids != nullptr && kids->as_array() != nullptr && !kids->as_array()->empty();
}

}  // namespace

// Lower bound over every `stride`-th element, returned as an element index: in [a, 1, c, 2] with
// stride 2, "b" gives 2 and "d" gives 4, the end. The keys must already ascend.
Result<std::size_t> name_tree_key_position(std::span<const Object> elements, std::size_t stride,
                                           std::string_view key) {
  std::vector<std::string_view> keys;
  keys.reserve(elements.size() / stride + 1);
  for (std::size_t i = 0; i < elements.size(); i += stride) {
    bool valid = true;
    keys.push_back(key_bytes(elements[i], valid));
    if (!valid) return bad_tree();
  }
  // std::string_view compares bytewise with a shorter prefix first.
  std::size_t lo = 0, hi = keys.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (keys[mid] < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo * stride;
}

Result<void> name_tree_insert(cos::Document& doc, Id root, std::string key, Id value) {
  std::deque<QueuedNode> queue{{root, true}};
  std::size_t visited = 0;
  while (!queue.empty()) {
    const QueuedNode node_ref = queue.front();
    queue.pop_front();
    Result<Object> fetched = doc.get_object(node_ref.id);
    if (!fetched || fetched->as_dictionary() == nullptr) return bad_tree();
    if (++visited > kMaxNameTreeNodes) return bad_tree();
    Dictionary& node = *fetched->as_dictionary();

    Result<bool> takes_key = widen_limits(node, key, node_ref.last);
    if (!takes_key) return std::move(takes_key).error();
    if (!*takes_key) continue;

    // A node with kids holds no pairs of its own: the key goes below it.
    if (has_kids(node)) {
      // Siblings still queued are dropped, as the key now belongs below this node.
      queue.clear();
      const Array& kids = *node.get("Kids")->as_array();
      for (std::size_t i = 0; i < kids.size(); ++i) {
        const std::optional<Id> kid = kids[i].as_ref();
        if (!kid) return bad_tree();
        queue.push_back({*kid, i + 1 == kids.size()});
      }
      // `kids` points into `fetched`, so the node is moved away only after the loop.
      doc.set_object(node_ref.id, std::move(*fetched));
      continue;
    }
    Object* names = node.get_mut("Names");
    if (names == nullptr) {
      doc.set_object(node_ref.id, std::move(*fetched));
      continue;
    }
    if (Array* direct = names->as_array()) {
      if (Result<void> r = insert_pair(*direct, std::move(key), value); !r) return r;
      doc.set_object(node_ref.id, std::move(*fetched));
      return ok();
    }
    // A /Names array stored as an object of its own is changed there.
    if (const std::optional<Id> names_id = names->as_ref()) {
      Result<Object> array = doc.get_object(*names_id);
      if (!array || array->as_array() == nullptr) return bad_tree();
      if (Result<void> r = insert_pair(*array->as_array(), std::move(key), value); !r) return r;
      doc.set_object(*names_id, std::move(*array));
      doc.set_object(node_ref.id, std::move(*fetched));
      return ok();
    }
    doc.set_object(node_ref.id, std::move(*fetched));
  }
  return bad_tree();
}

}  // namespace corvel::pdf
