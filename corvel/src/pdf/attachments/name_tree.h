#pragma once
// Insertion into a PDF name tree: nodes with /Limits (the smallest and the
// largest key below them), /Kids (references to child nodes in key order)
// and /Names (key and value pairs in key order). Keys compare as byte
// strings, a shorter prefix first.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// At most this many node dictionaries are visited per insertion: real trees
// have a few dozen, and the budget ends a walk through a cyclic tree.
inline constexpr std::size_t kMaxNameTreeNodes = 10000;

// `stride` times the number of keys in `elements` (every stride-th element,
// starting with the first) that sort strictly below `key`: where a new key
// belongs, before any equal key. A key that is not a name or a string fails
// with BadNameTree.
Result<std::size_t> name_tree_key_position(std::span<const cos::Object> elements,
                                           std::size_t stride, std::string_view key);

// Enters `key` with a reference to `value` into the tree whose root node is
// `root`: down the kids whose limits take the key (the last kid takes any
// key above the others), widening limits on the way, into the first node
// with pairs. A key already in the tree gets the new value; a /Names array
// stored as its own object is changed there. Fails with BadNameTree for a
// node that is not a dictionary, a kid that is not a reference, a key that
// is not a string, a /Limits that is not two keys, a /Names of odd length,
// a walk that finds no node with pairs, or more than kMaxNameTreeNodes nodes.
Result<void> name_tree_insert(cos::Document& doc, cos::Id root, std::string key, cos::Id value);

}  // namespace corvel::pdf
