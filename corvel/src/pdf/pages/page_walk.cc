#include "pdf/pages/page_walk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cos/lookup/path.h"
#include "logging/log.h"
#include "numbers/saturate.h"
#include "pdf/pages/page_fault.h"
#include "pdf/pages/page_tree_limits.h"
#include "text/utf8.h"

namespace corvel::pdf {

namespace {

Error invalid(std::string text) { return Error::io(ErrorKind::InvalidData, std::move(text)); }

// A /Count value as a number of pages: a fraction is cut, a negative
// count is no pages, a huge one the largest count.
std::optional<std::uint64_t> pages_counted(const cos::Object& value) {
  auto n = value.as_number();
  if (!n) return std::nullopt;
  return saturating_cast<std::uint64_t>(*n);
}

// The /Count of the /Pages node `node`, which `named` names in messages
// ("the page tree node 3 0 R").
Result<std::uint64_t> read_count(const cos::Document& doc, const cos::Dictionary& node,
                                 const std::string& named) {
  auto entry = cos::get_path<cos::Object>(doc, node, {"Count"});
  if (!entry) return std::move(entry).error();
  auto value = doc.resolve(std::move(*entry));
  if (!value) return std::move(value).error();
  if (auto count = pages_counted(*value)) return *count;
  if (value->is_null()) return invalid(named + " has no /Count");
  return invalid("the /Count of " + named + " is not a number: " + value->fmt_display());
}

}  // namespace

// A member type of PageWalk: in a namespace with a name, so that PageWalk, which
// other files name, holds no member of a type local to this file.
namespace page_walk_detail {

// The indices still wanted, smallest first: a sorted list without repeats,
// or a range that is never spelled out (a declared count may be huge).
class WantedPages {
 public:
  explicit WantedPages(std::vector<std::uint64_t> list) : list_(std::move(list)) {
    std::sort(list_.begin(), list_.end());
    list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
  }
  explicit WantedPages(PageRange range) : is_range_(true), next_(range.first), end_(range.last) {}

  bool empty() const { return is_range_ ? next_ >= end_ : at_ == list_.size(); }
  std::uint64_t next() const { return is_range_ ? next_ : list_[at_]; }
  void pop() {
    if (is_range_) {
      ++next_;
    } else {
      ++at_;
    }
  }

 private:
  bool is_range_ = false;
  std::vector<std::uint64_t> list_;
  std::size_t at_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace page_walk_detail

using page_walk_detail::WantedPages;

// One walk: an explicit stack of the /Pages nodes being descended, so that
// the depth of the tree never reaches the machine stack.
class PageWalk {
 public:
  PageWalk(cos::Document& doc, WantedPages wanted, const PageVisitor& visitor,
           std::vector<MiscountedNode>* miscounted = nullptr, std::vector<cos::Id>* nodes = nullptr)
      : doc_(doc),
        wanted_(std::move(wanted)),
        visitor_(visitor),
        miscounted_(miscounted),
        nodes_(nodes) {}

  Result<void> run(cos::Object root) {
    auto entered = enter(root);
    if (!entered) return entered;
    while (!frames_.empty() && !wanted_.empty()) {
      Frame& top = frames_.back();
      if (top.next == top.kids->size()) {
        note_count(top);
        on_path_.erase(top.id);
        frames_.pop_back();
        stack_.pop_discard();
        continue;
      }
      const cos::Object& kid = (*top.kids)[top.next++];
      auto step = enter(kid);
      if (!step) return step;
    }
    return ok();
  }

 private:
  struct Frame {
    cos::Id id;
    std::shared_ptr<cos::Dictionary> node;  // also on the ancestor stack
    std::shared_ptr<const cos::Array> owned_kids;  // /Kids held by reference
    const cos::Array* kids = nullptr;               // into node or owned_kids
    std::size_t next = 0;
    std::uint64_t first_page = 0;  // the pages counted before this node
  };

  // Every page below a finished node has been counted, unless the walk
  // passes subtrees over (it then does not record).
  void note_count(const Frame& frame) {
    if (miscounted_ == nullptr) return;
    const std::uint64_t pages = counter_ - frame.first_page;
    auto count = read_count(doc_, *frame.node, "the page tree node " + frame.id.to_string());
    if (count && *count == pages) return;
    miscounted_->push_back(MiscountedNode{frame.id, *frame.node, pages});
  }

  // Handles one node: a page is visited or counted, a /Pages node is
  // skipped by its /Count or pushed to be descended.
  Result<void> enter(const cos::Object& node) {
    if (wanted_.empty()) return ok();
    const auto id = node.as_ref();
    if (!id) {
      return invalid("Expected page tree node to be indirect reference; found " +
                     node.fmt_display());
    }
    if (on_path_.contains(*id)) {
      return invalid("Expected page tree node not to repeat one of its ancestors; found " +
                     node.fmt_display());
    }
    if (frames_.size() >= kMaxPageTreeDepth) {
      return invalid("Expected page tree to be at most " + std::to_string(kMaxPageTreeDepth) +
                     " levels deep; found " + node.fmt_display() + " below that");
    }
    if (++fetched_ > kMaxPageTreeNodes) {
      return invalid("Expected page tree to have at most " + std::to_string(kMaxPageTreeNodes) +
                     " nodes; found " + node.fmt_display() + " beyond them");
    }
    auto fetched = doc_.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    cos::Dictionary* dict = fetched->as_dictionary();
    if (dict == nullptr) {
      return invalid("Expected page tree node to be a dictionary, found " +
                     fetched->fmt_display());
    }
    auto type = cos::get_path<cos::Name>(doc_, *dict, {"Type"});
    if (!type) {
      return std::move(type).error().context("page tree node " + id->to_string() + ": /Type");
    }
    const std::string_view type_bytes = type->as_bytes();
    if (type_bytes == "Pages") return enter_pages(*id, node, std::move(*dict));
    if (type_bytes == "Page") return visit_page(*id, std::move(*dict));
    return invalid("Expected page tree node to have /Type /Page or /Pages; found /" +
                   utf8_lossy(type_bytes));
  }

  Result<void> enter_pages(cos::Id id, const cos::Object& node, cos::Dictionary dict) {
    auto count = read_count(doc_, dict, "the page tree node " + id.to_string());
    if (!count) return std::move(count).error();
    // Strictly less: a subtree that holds exactly the pages up to the next
    // wanted one is descended, which counts the same.
    if (*count < wanted_.next() - counter_) {
      counter_ = saturating_add(counter_, *count);
      return ok();
    }
    const cos::Object* kids_entry = dict.get("Kids");
    if (kids_entry == nullptr) {
      return invalid("Expected page tree node to have /Kids: " + node.fmt_display());
    }
    Frame frame;
    frame.id = id;
    frame.first_page = counter_;
    if (kids_entry->as_ref()) {
      auto resolved = doc_.resolve(*kids_entry);
      if (!resolved) return std::move(resolved).error();
      cos::Array* array = resolved->as_array();
      if (array == nullptr) {
        return invalid("Expected /Kids to be an array; found " + resolved->fmt_display());
      }
      frame.owned_kids = std::make_shared<const cos::Array>(std::move(*array));
      frame.kids = frame.owned_kids.get();
    } else if (kids_entry->as_array() == nullptr) {
      return invalid("Expected /Kids to be an array; found " + kids_entry->fmt_display());
    }
    frame.node = std::make_shared<cos::Dictionary>(std::move(dict));
    if (frame.kids == nullptr) frame.kids = frame.node->get("Kids")->as_array();
    stack_.push_shared(frame.node);
    on_path_.insert(id);
    if (nodes_ != nullptr) nodes_->push_back(id);
    frames_.push_back(std::move(frame));
    return ok();
  }

  Result<void> visit_page(cos::Id id, cos::Dictionary dict) {
    if (counter_ == wanted_.next()) {
      stack_.push(std::move(dict));
      auto visited = visitor_(doc_, counter_, id, stack_);
      stack_.pop_discard();
      if (!visited) return in_page(std::move(visited).error(), counter_);
      wanted_.pop();
    }
    counter_ = saturating_add(counter_, 1);
    return ok();
  }

  cos::Document& doc_;
  WantedPages wanted_;
  const PageVisitor& visitor_;
  std::uint64_t counter_ = 0;
  std::uint64_t fetched_ = 0;
  std::vector<MiscountedNode>* miscounted_;
  std::vector<cos::Id>* nodes_;
  std::vector<Frame> frames_;
  // The ids of frames_, so that the cycle check costs no walk along a
  // path that may be a thousand nodes long.
  std::set<cos::Id> on_path_;
  AncestorStack stack_;
};

namespace {

Result<void> walk(cos::Document& doc, WantedPages wanted, const PageVisitor& visitor) {
  auto root = cos::get_path<cos::Object>(doc, doc.trailer(), {"Root", "Pages"});
  if (!root) return std::move(root).error();
  PageWalk walk(doc, std::move(wanted), visitor);
  return walk.run(std::move(*root));
}

}  // namespace

Result<std::uint64_t> page_count(const cos::Document& doc) {
  auto count = cos::get_path<cos::Object>(doc, doc.trailer(), {"Root", "Pages", "Count"});
  if (!count) return std::move(count).error();
  auto value = doc.resolve(std::move(*count));
  if (!value) return std::move(value).error();
  if (auto pages = pages_counted(*value)) return *pages;
  // Which link of /Root/Pages/Count is broken, in the file's own terms.
  const cos::Object* root = doc.trailer().get("Root");
  auto catalog = doc.resolve(root != nullptr ? *root : cos::Object());
  if (!catalog) return std::move(catalog).error();
  if (root == nullptr) return invalid("the trailer has no /Root");
  if (catalog->as_dictionary() == nullptr) {
    return invalid("the trailer's /Root is not a catalog dictionary: " + root->fmt_display());
  }
  const cos::Object* pages_entry = catalog->as_dictionary()->get("Pages");
  if (pages_entry == nullptr) {
    return invalid("the catalog " + root->fmt_display() + " has no /Pages");
  }
  auto pages = doc.resolve(*pages_entry);
  if (!pages) return std::move(pages).error();
  if (pages->as_dictionary() == nullptr) {
    return invalid("the /Pages of the catalog " + root->fmt_display() +
                   " is not a dictionary: " + pages_entry->fmt_display());
  }
  const std::string named = pages_entry->as_ref()
                                ? "the page tree node " + pages_entry->fmt_display()
                                : "the /Pages of the catalog " + root->fmt_display();
  return read_count(doc, *pages->as_dictionary(), named);
}

Result<void> visit_pages(cos::Document& doc, std::vector<std::uint64_t> wanted,
                         const PageVisitor& visitor) {
  return walk(doc, WantedPages(std::move(wanted)), visitor);
}

Result<void> visit_pages(cos::Document& doc, PageRange wanted, const PageVisitor& visitor) {
  return walk(doc, WantedPages(wanted), visitor);
}

Result<std::vector<MiscountedNode>> visit_every_page_counted(cos::Document& doc,
                                                             const PageVisitor& visitor) {
  auto root = cos::get_path<cos::Object>(doc, doc.trailer(), {"Root", "Pages"});
  if (!root) return std::move(root).error();
  std::vector<MiscountedNode> miscounted;
  // A range without end: no subtree is passed over by its /Count.
  PageWalk walk(doc, WantedPages(PageRange{0, UINT64_MAX}), visitor, &miscounted);
  auto walked = walk.run(std::move(*root));
  if (!walked) return std::move(walked).error();
  return miscounted;
}

Result<std::vector<cos::Id>> visit_every_page_listing_nodes(cos::Document& doc,
                                                            const PageVisitor& visitor) {
  auto root = cos::get_path<cos::Object>(doc, doc.trailer(), {"Root", "Pages"});
  if (!root) return std::move(root).error();
  std::vector<cos::Id> nodes;
  PageWalk walk(doc, WantedPages(PageRange{0, UINT64_MAX}), visitor, nullptr, &nodes);
  auto walked = walk.run(std::move(*root));
  if (!walked) return std::move(walked).error();
  // A node the tree lists twice is entered twice.
  std::set<cos::Id> seen;
  std::erase_if(nodes, [&](cos::Id id) { return !seen.insert(id).second; });
  return nodes;
}

void write_true_counts(cos::Document& doc, std::vector<MiscountedNode> miscounted) {
  for (MiscountedNode& m : miscounted) {
    const cos::Object* stated = m.node.get("Count");
    logging::warn("corvel::pdf::pages",
                  "page tree node " + m.id.to_string() + " says /Count " +
                      (stated != nullptr ? stated->fmt_display() : std::string("nothing")) +
                      " but holds " + std::to_string(m.pages) + " pages; writing " +
                      std::to_string(m.pages));
    m.node.set("Count", cos::Object::number(static_cast<double>(m.pages)));
    doc.set_object(m.id, cos::Object(std::move(m.node)));
  }
}

Result<void> visit_all_pages(cos::Document& doc, const PageVisitor& visitor) {
  auto count = page_count(doc);
  if (!count) return std::move(count).error();
  return visit_pages(doc, PageRange{0, *count}, visitor);
}

Result<std::vector<PageEntry>> get_pages(cos::Document& doc, std::vector<std::uint64_t> wanted) {
  std::vector<PageEntry> entries;
  // Every entry holds its own stack of ancestors: a deep chain of nodes above
  // a long /Kids would otherwise cost its depth in memory for every page.
  std::uint64_t held = 0;
  auto walked = visit_pages(doc, std::move(wanted),
                            [&](cos::Document&, std::uint64_t index, cos::Id id,
                                const AncestorStack& stack) -> Result<void> {
                              held += stack.size();
                              if (held > kMaxHeldAncestors) {
                                return invalid("Expected the paths from the page tree's root to "
                                               "its pages to hold at most " +
                                               std::to_string(kMaxHeldAncestors) +
                                               " nodes in all; page " + id.to_string() +
                                               " goes past that");
                              }
                              entries.push_back(PageEntry{index, id, stack});
                              return ok();
                            });
  if (!walked) return std::move(walked).error();
  return entries;
}

Result<std::vector<cos::Id>> get_all_pages(cos::Document& doc) {
  std::vector<cos::Id> ids;
  auto walked = visit_all_pages(
      doc, [&](cos::Document&, std::uint64_t, cos::Id id, const AncestorStack&) -> Result<void> {
        ids.push_back(id);
        return ok();
      });
  if (!walked) return std::move(walked).error();
  return ids;
}

}  // namespace corvel::pdf
