#pragma once
// The object numbers of a rebuilt page list. Links, bookmarks, named
// destinations, /OpenAction, annotations' /P and the structure tree's /Pg
// name a page by its object, so a page that keeps its object keeps all of
// them, whatever else the document holds and without reading it: each page
// keeps its own object at its first place in the new list, and a page the
// list leaves out becomes a null object, so that what named it names no
// page (a destination to it leads nowhere, as readers expect of one whose
// page is gone).

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "cos/document/document.h"

namespace corvel::pdf {

class KeptPageObjects {
 public:
  // `old_pages`: the pages of the tree being replaced, in page order (a
  // page the tree lists twice may stand twice).
  explicit KeptPageObjects(std::vector<cos::Id> old_pages) : old_pages_(std::move(old_pages)) {}

  // The number of the new page at the next place of the list: old page
  // `source` (an index into old_pages) keeps its own number the first time
  // it is placed and takes a new one after; a page from nowhere (none)
  // takes a new one.
  cos::Id place(cos::Document& doc, std::optional<std::uint64_t> source);

  // After the new tree is stored: every old page not placed becomes null.
  void drop_left_out(cos::Document& doc) const;

 private:
  std::vector<cos::Id> old_pages_;
  std::set<cos::Id> placed_;
};

}  // namespace corvel::pdf
