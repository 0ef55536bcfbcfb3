/*
 * Walks the page tree with an explicit frame list and hands each page to the callback. enter
 * fetches a node and pushes its dictionary onto the ancestor stack; a node with /Kids then opens a
 * frame, while a page is mutated, popped and stored at once. run takes the next kid of the
 * innermost frame and, when none is left, pops and stores that node. Frames, on_path_ and the
 * stack entries above base_ therefore grow and shrink together, and the callback must leave the
 * stack's size unchanged.
 */
#include "pdf/pages/mutate_pages.h"

#include <set>
#include <string>
#include <vector>

#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"
#include "cos/objects/object_debug.h"
#include "logging/log.h"
#include "pdf/pages/page_tree_limits.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kLog = "corvel::pdf";

// The node's record tells what was wrong; the error itself carries no text.
Error refuse(std::string record) {
  logging::error(kLog, std::move(record));
  return Error::io(ErrorKind::InvalidData);
}

class NodeMutation {
 public:
  NodeMutation(cos::Document& doc, AncestorStack& stack, cos::MutateOptions options,
               const PageMutator& mutate)
      : doc_(doc), stack_(stack), options_(options), mutate_(mutate), base_(stack.size()) {}

  Result<void> run(const std::optional<cos::Object>& root) {
    auto entered = enter(root ? &*root : nullptr);
    if (!entered) return fail(std::move(entered).error());
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.next < top.kids.size()) {
        // Copied, and next advanced, before the call: enter may push onto frames_, which can leave
        // top dangling.
        const cos::Object kid = top.kids[top.next++];
        auto step = enter(&kid);
        if (!step) return fail(std::move(step).error());
        continue;
      }
      const cos::Id id = top.id;
      on_path_.erase(id);
      frames_.pop_back();
      // Stored only after its last kid, so changes the callback made to this ancestor entry while
      // visiting the pages below are written too.
      cos::store_object(doc_, id, cos::Object(stack_.pop()), options_);
    }
    return ok();
  }

 private:
  struct Frame {
    cos::Id id;
    cos::Array kids;
    std::size_t next = 0;
  };

  Error fail(Error error) {
    // A failed walk leaves the open nodes unstored on the stack; cutting back to base_ keeps the
    // caller's own entries.
    stack_.truncate(base_);
    return error;
  }

  Result<void> enter(const cos::Object* node) {
    const std::optional<cos::Id> id = node != nullptr ? node->as_ref() : std::nullopt;
    if (!id) {
      return refuse("Expected page tree node to be indirect reference, not " +
                    (node != nullptr ? "Some(" + cos::object_debug(*node) + ")" : "None"));
    }
    // Only open ancestors count as repeats: a page listed twice in /Kids is let through and
    // mutated twice.
    if (on_path_.contains(*id)) {
      return refuse("Expected page tree node not to repeat one of its ancestors, not " +
                    id->to_string());
    }
    if (frames_.size() >= kMaxPageTreeDepth) {
      return refuse("Expected page tree to be at most " + std::to_string(kMaxPageTreeDepth) +
                    " levels deep, not to go on to " + id->to_string());
    }
    // Visits are counted, not distinct ids, so subtrees shared by several parents cannot multiply
    // the work beyond the limit.
    if (++fetched_ > kMaxPageTreeNodes) {
      return refuse("Expected page tree to have at most " + std::to_string(kMaxPageTreeNodes) +
                    " nodes, not to go on to " + id->to_string());
    }
    auto fetched = doc_.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    cos::Dictionary* dict = fetched->as_dictionary();
    if (dict == nullptr) {
      return refuse("Expected page tree node to be a dictionary, not " + fetched->fmt_display());
    }
    stack_.push(std::move(*dict));
    if (logging::enabled(logging::Level::Trace)) {
      logging::trace(kLog, "mutating page node " + stack_.page().fmt_display());
    }
    auto kids = cos::get_path<cos::Array>(doc_, stack_.page(), {"Kids"});
    // An empty /Kids array also opens a frame: run closes it on the next round and stores the node
    // without calling mutate_.
    if (kids) {
      on_path_.insert(*id);
      frames_.push_back(Frame{*id, std::move(*kids), 0});
      return ok();
    }
    auto changed = mutate_(doc_, stack_);
    if (!changed) return changed;
    cos::store_object(doc_, *id, cos::Object(stack_.pop()), options_);
    return ok();
  }

  cos::Document& doc_;
  AncestorStack& stack_;
  cos::MutateOptions options_;
  const PageMutator& mutate_;
  std::size_t base_;
  std::uint64_t fetched_ = 0;
  std::vector<Frame> frames_;
  std::set<cos::Id> on_path_;  // the ids of frames_
};

}  // namespace

Result<void> mutate_page_node(cos::Document& doc, std::optional<cos::Object> node,
                              AncestorStack& stack, cos::MutateOptions options,
                              const PageMutator& mutate) {
  NodeMutation mutation(doc, stack, options, mutate);
  return mutation.run(node);
}

Result<void> mutate_pages(cos::Document& doc, cos::MutateOptions options,
                          const PageMutator& mutate) {
  return doc.mutate_path(
      {"Root"}, options, [&](cos::Document& d, cos::Object& catalog) -> Result<void> {
        const cos::Dictionary* dict = catalog.as_dictionary();
        if (dict == nullptr) {
          logging::warn(kLog, "Expected /Root to be a dictionary, not " + catalog.fmt_display());
          return Error::io(ErrorKind::InvalidData);
        }
        // A missing /Pages stays nullopt, which enter refuses with a record that says None.
        std::optional<cos::Object> pages;
        if (const cos::Object* value = dict->get("Pages")) pages = *value;
        AncestorStack stack;
        return mutate_page_node(d, std::move(pages), stack, options, mutate);
      });
}

}  // namespace corvel::pdf
