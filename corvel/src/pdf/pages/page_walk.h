#pragma once
// Finding pages: the page count, and one walk of the page tree in page
// order that hands each wanted page to a visitor with its reference and
// its ancestor stack. Subtrees without a wanted page are passed over by
// their /Count; nothing after the last wanted page is read.
//
// Broken trees are refused with an invalid-data error: a node that is not
// a reference to a dictionary, a /Type other than /Page or /Pages, a
// /Pages node without a /Kids array, a kid that repeats one of its
// ancestors (a cycle), a tree deeper than kMaxPageTreeDepth.

#include <cstdint>
#include <functional>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// One page as get_pages hands it out.
struct PageEntry {
  std::uint64_t page_index = 0;
  cos::Id id;
  AncestorStack ancestors;
};

// Called once per wanted page, in ascending page order: the document, the
// 0-based page index, the page's reference and its ancestor stack (valid
// for the call). An error ends the walk.
using PageVisitor =
    std::function<Result<void>(cos::Document&, std::uint64_t, cos::Id, const AncestorStack&)>;

// The pages first, first + 1, ... up to but excluding last.
struct PageRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// /Root/Pages/Count as the root declares it (the leaves are not counted).
Result<std::uint64_t> page_count(const cos::Document& doc);

// Visits every wanted page that exists, once, in ascending order; indices
// beyond the last page are dropped without an error.
Result<void> visit_pages(cos::Document& doc, std::vector<std::uint64_t> wanted,
                         const PageVisitor& visitor);
Result<void> visit_pages(cos::Document& doc, PageRange wanted, const PageVisitor& visitor);
// Every page up to the root's /Count; the walk ends with the tree.
Result<void> visit_all_pages(cos::Document& doc, const PageVisitor& visitor);

// A /Pages node whose /Count is not the number of pages found below it.
struct MiscountedNode {
  cos::Id id;
  cos::Dictionary node;
  std::uint64_t pages = 0;
};

// Visits every page the tree holds, in order, never passing a subtree over
// by its /Count, and lists the /Pages nodes whose /Count is wrong.
Result<std::vector<MiscountedNode>> visit_every_page_counted(cos::Document& doc,
                                                             const PageVisitor& visitor);

// Visits every page the tree holds, in order, never passing a subtree over
// by its /Count, and lists the /Pages nodes it went through, each once, in
// the order it entered them (the root first).
Result<std::vector<cos::Id>> visit_every_page_listing_nodes(cos::Document& doc,
                                                            const PageVisitor& visitor);

// Stores each node with /Count set to the pages found below it, after a
// WARN record that names both numbers.
void write_true_counts(cos::Document& doc, std::vector<MiscountedNode> miscounted);

// One entry per distinct wanted index that exists, in page order.
Result<std::vector<PageEntry>> get_pages(cos::Document& doc, std::vector<std::uint64_t> wanted);
// The references of all pages in page order.
Result<std::vector<cos::Id>> get_all_pages(cos::Document& doc);

}  // namespace corvel::pdf
