#pragma once
// The page-tree dictionaries from the root /Pages node down to a page (the
// last entry), as the page walkers hand them out. Entries are values: a
// change to one entry of one stack is never seen through another. Copies
// share the dictionaries they do not change, so handing every page of a
// flat tree its own stack does not copy the root's /Kids once per page.

#include <cstddef>
#include <memory>
#include <vector>

#include "cos/objects/object.h"

namespace corvel::pdf {

class AncestorStack {
 public:
  AncestorStack() = default;
  // A stack of these dictionaries, root first.
  explicit AncestorStack(std::vector<cos::Dictionary> nodes);

  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  const cos::Dictionary& operator[](std::size_t i) const { return *nodes_[i]; }
  // The page's own dictionary; the stack must not be empty.
  const cos::Dictionary& page() const { return *nodes_.back(); }

  // An entry to change; one shared with another stack is copied first.
  cos::Dictionary& at_mut(std::size_t i);
  cos::Dictionary& page_mut() { return at_mut(nodes_.size() - 1); }

  void push(cos::Dictionary node);
  // The last entry, taken off the stack (copied when shared).
  cos::Dictionary pop();
  void pop_discard() { nodes_.pop_back(); }
  // Drops entries until `size` are left.
  void truncate(std::size_t size);

 private:
  friend class PageWalk;
  void push_shared(std::shared_ptr<cos::Dictionary> node) { nodes_.push_back(std::move(node)); }

  std::vector<std::shared_ptr<cos::Dictionary>> nodes_;
};

}  // namespace corvel::pdf
