#pragma once
// A document's named destinations: the catalog's /Dests (names) and the
// /Dests name tree under /Names (strings), looked up one name at a time as
// readers do, the /Dests dictionary first, then the tree, whichever kind of
// key a link uses. A link that names a destination leads nowhere once its
// page is in another document, whose names are its own: the copy needs the
// explicit destination the name stood for.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cos/document/document.h"

namespace corvel::pdf {

// Nodes of the name tree the lookups of one document may read: a real tree
// is found in a handful per name, guided by its /Limits, and every name
// looked up adds its share to the budget, so that however many links a
// file has, a tree without limits, cyclic or endless, costs at most this
// much per name on top of the first walk.
inline constexpr std::size_t kDestinationTreeNodesAtStart = 10000;
inline constexpr std::size_t kDestinationTreeNodesPerName = 64;
// Levels read below the root of the name tree.
inline constexpr std::size_t kMaxDestinationTreeDepth = 32;
// References followed from a /Dest, a /D or a table's value to the
// destination it holds: real files use one.
inline constexpr std::size_t kMaxDestinationHops = 8;

// The object behind a short chain of references; Null when it breaks.
cos::Object follow_destination(const cos::Document& doc, cos::Object object);

class NamedDestinations {
 public:
  explicit NamedDestinations(const cos::Document& doc) : doc_(doc) {}

  // The explicit destination (an array, as the file holds it, references
  // still naming the document's objects) that `key` (a name's or a
  // string's bytes) stands for, or none: a name the document lacks, or a
  // value that is neither an array nor a dictionary with an array at /D.
  // Each key is looked up once.
  std::optional<cos::Object> find(const std::string& key) const;

  // The tree's nodes the lookups have read so far.
  std::size_t nodes_read() const { return tree_nodes_read_; }

 private:
  std::optional<cos::Object> find_in_dests(std::string_view key) const;
  std::optional<cos::Object> find_in_tree(std::string_view key) const;
  // The explicit destination a value of either table stands for.
  std::optional<cos::Object> explicit_destination(const cos::Object& value) const;
  const cos::Dictionary* catalog() const;
  // What `object` stands for: itself, or the end of its chain of
  // references, read once and kept (as objects it holds are, in place), so
  // that a lookup after the first copies none of the tables again.
  const cos::Object& resolved(const cos::Object& object) const;
  // The value a name tree node's /Names gives `key` first, or null; each
  // node's keys are indexed on its first reading, so that a table of many
  // names is not searched through once per name.
  const cos::Object* first_value(const cos::Dictionary& node, std::string_view key) const;

  const cos::Document& doc_;
  mutable std::optional<cos::Object> catalog_;
  mutable std::map<std::string, std::optional<cos::Object>, std::less<>> found_;
  mutable std::map<cos::Id, cos::Object> resolved_;
  mutable std::map<const cos::Dictionary*, std::unordered_map<std::string_view, const cos::Object*>>
      leaf_keys_;
  mutable std::size_t tree_nodes_read_ = 0;
  mutable std::size_t tree_budget_ = kDestinationTreeNodesAtStart;
};

}  // namespace corvel::pdf
