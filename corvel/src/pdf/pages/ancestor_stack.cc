/*
 * Keeps a stack of dictionaries behind shared pointers and copies one only when it is changed or
 * popped while another owner still holds it.
 */
#include "pdf/pages/ancestor_stack.h"

namespace corvel::pdf {

AncestorStack::AncestorStack(std::vector<cos::Dictionary> nodes) {
  nodes_.reserve(nodes.size());
  for (auto& node : nodes) push(std::move(node));
}

cos::Dictionary& AncestorStack::at_mut(std::size_t i) {
  std::shared_ptr<cos::Dictionary>& node = nodes_[i];
  // Other owners keep the old contents; the caller changes a copy held by this stack.
  if (node.use_count() > 1) node = std::make_shared<cos::Dictionary>(*node);
  return *node;
}

void AncestorStack::push(cos::Dictionary node) {
  nodes_.push_back(std::make_shared<cos::Dictionary>(std::move(node)));
}

cos::Dictionary AncestorStack::pop() {
  std::shared_ptr<cos::Dictionary> node = std::move(nodes_.back());
  nodes_.pop_back();
  if (node.use_count() > 1) return *node;
  return std::move(*node);
}

void AncestorStack::truncate(std::size_t size) {
  while (nodes_.size() > size) nodes_.pop_back();
}

}  // namespace corvel::pdf
