#pragma once
// Page labels (the catalog's /PageLabels number tree): what a reader shows
// as a page's number ("iv", "A-3"). Labels are given by page index, so a
// page list that is rebuilt in another order needs new labels for every
// page to keep the label it showed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// Pairs per leaf of a number tree this library writes: well inside the
// 8,191 elements the oldest readers take in one array.
inline constexpr std::size_t kLabelPairsPerLeaf = 1024;
// Nodes read of a number tree: real trees have a handful; the budget ends
// a walk through a cyclic or endless one.
inline constexpr std::size_t kMaxLabelTreeNodes = 10000;
// Levels read below the root of a number tree.
inline constexpr std::size_t kMaxLabelTreeDepth = 32;

// What one page shows: its numbering style (none: the prefix alone, an
// empty label without a prefix either), its prefix and its number.
struct PageLabel {
  std::optional<cos::Name> style;
  std::optional<cos::Object> prefix;  // a string, as the file wrote it
  std::int64_t number = 1;

  bool same_text(const PageLabel& other) const;
  // Whether `next`, on the following page, reads as this range running on.
  bool runs_into(const PageLabel& next) const;
};

// The labels of a document's pages, as readers take its /PageLabels.
class DocumentLabels {
 public:
  // Entries of the tree that cannot be read are passed over; a catalog that
  // cannot be read counts as one without labels.
  static DocumentLabels read(const cos::Document& doc);

  // Whether the document has /PageLabels.
  bool labelled() const { return labelled_; }
  // The label page `index` shows: its range's, counted on from the range's
  // first page; a page before every range shows its number, and a page of
  // a document without labels an empty label.
  PageLabel of(std::uint64_t index) const;

  struct Range {
    std::uint64_t first = 0;
    PageLabel label;
  };

 private:
  bool labelled_ = false;
  std::vector<Range> ranges_;
};

// Writes the labels of a page list, page after page, as a new number tree:
// a range runs on while the pages' numbers follow each other, so that the
// tree holds one pair per range, however many pages.
class PageLabelWriter {
 public:
  void add(PageLabel label);
  // Puts the tree into the catalog as its /PageLabels.
  Result<void> install(cos::Document& doc) &&;

 private:
  std::vector<cos::Object> pairs_;
  std::optional<PageLabel> previous_;
  std::uint64_t pages_ = 0;
};

// Gives the pages of a rebuilt page list the labels of the pages they come
// from: `sources[j]` is the old index of new page j, or none for a page
// that came from nowhere (a blank), which gets an empty label, as a page
// without a label of its own in a labelled document gets. An old page that
// no range covers keeps what readers show for it, its number. A document
// without /PageLabels is left as it is. The new tree is written in ranges
// (a range runs on while the numbers follow each other), in the catalog.
// Entries of the old tree that cannot be read are passed over; an error
// comes only from reading the catalog or storing the new tree.
Result<void> relabel_pages(cos::Document& doc,
                           const std::vector<std::optional<std::uint64_t>>& sources);

}  // namespace corvel::pdf
