#pragma once
// A new page tree over a list of pages: /Pages nodes of at most ten kids,
// level by level, every page and node stored once with its /Parent, and
// the catalog pointed at the new root.

#include <cstdint>
#include <utility>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// One entry of a tree level: a page or a /Pages node, its number and the
// pages under it (1 for a page).
struct PageTreeNode {
  cos::Id id;
  cos::Dictionary dictionary;
  std::uint64_t count = 1;
};

// The root of a tree (not stored) and the Id it is to be stored under.
using PageTreeRoot = std::pair<cos::Object, cos::Id>;

// Groups the entries ten at a time into new /Pages nodes until one entry
// is left, and returns it; every other entry and node is stored. A lone
// last entry of a level is carried up unchanged (unless the list held only
// it). An empty list is an invalid-input error. The nodes take the numbers
// of `reused` (the nodes of a tree this one replaces, its root first) before
// new ones, the root the first of them: the old nodes are overwritten, not
// left behind where nothing reaches them.
Result<PageTreeRoot> grow_page_tree(cos::Document& doc, std::vector<PageTreeNode> nodes,
                                    std::vector<cos::Id> reused = {});

// A tree over `first`, a subtree whose pages lie `height` levels below its
// root (1: its kids are pages), followed by `nodes`: the nodes are grown as
// grow_page_tree grows them, and `first` joins the front of the level
// `height` above the pages (or of the last level grown, when the nodes
// need fewer), so that its pages lie no deeper than a tree of its own
// pages and theirs would put them. `first` is stored like any entry and
// kept as it is otherwise: its pages keep what they inherit from it.
// With no nodes, `first` itself is the root.
PageTreeRoot grow_page_tree_behind(cos::Document& doc, PageTreeNode first, std::size_t height,
                                   std::vector<PageTreeNode> nodes);

// The levels of /Pages nodes a tree this library grows needs above that
// many pages: 1 up to ten pages, 2 up to a hundred, and so on.
std::size_t built_tree_height(std::uint64_t pages);

// Numbers the pages in list order and grows a tree over them.
Result<PageTreeRoot> build_page_tree(cos::Document& doc, std::vector<cos::Dictionary> pages);

// Stores the root and sets the catalog's /Pages to it; with `fields` the
// catalog's /AcroForm /Fields becomes exactly that list. A trailer without
// /Root is an invalid-data error, before anything is stored.
Result<void> install_page_tree(PageTreeRoot root, cos::Document& doc,
                               std::vector<cos::Object> fields);

// Installs a /Pages root with no kids and /Count 0, so that a document
// left without pages is still a valid one.
Result<void> install_empty_page_tree(cos::Document& doc);

// build_page_tree, then install_page_tree.
Result<void> replace_page_tree(cos::Document& doc, std::vector<cos::Dictionary> pages,
                               std::vector<cos::Object> fields);

}  // namespace corvel::pdf
