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
