/*
 * Reads a page label tree into a flat sorted list of ranges, and writes labels back as a new tree.
 * DocumentLabels::read walks the old tree once, and of then finds a page's range by binary search
 * and counts on from its start. PageLabelWriter takes one label per page in page order, opens a
 * pair only where the label does not continue the previous one, and stores the tree in the catalog
 * on install. relabel_pages joins the two: it reads all old ranges before the new tree replaces
 * them.
 */
#include "pdf/navigation/page_labels.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "cos/mutation/path_mutate.h"

namespace corvel::pdf {

namespace {

// The largest first number a range is written with: readers keep /St in a
// 32-bit integer.
constexpr std::int64_t kMaxStart = 2147483647;

using LabelRange = DocumentLabels::Range;

// The label dictionary of a range, as readers take it: an unknown style
// shows no number, a missing or unusable /St counts as 1.
PageLabel read_label(const cos::Document& doc, const cos::Dictionary& dict) {
  PageLabel label;
  if (const cos::Object* s = dict.get("S"); s != nullptr && s->as_name() != nullptr) {
    const std::string_view style = s->as_name()->as_bytes();
    if (style == "D" || style == "R" || style == "r" || style == "A" || style == "a") {
      label.style = *s->as_name();
    }
  }
  if (const cos::Object* p = dict.get("P"); p != nullptr) {
    auto prefix = doc.resolve(*p);
    // Only a string is accepted as prefix, which same_text relies on when it dereferences the
    // bytes.
    if (prefix && prefix->as_string_bytes() != nullptr) label.prefix = std::move(*prefix);
  }
  if (const cos::Object* st = dict.get("St"); st != nullptr) {
    auto start = doc.resolve(*st);
    const std::optional<double> value = start ? start->as_number() : std::nullopt;
    // Values such as 0 or 2.5 fail this test and leave the number at its default of 1.
    if (value && *value >= 1 && *value == std::floor(*value)) {
      // Capped while still a double, because converting one too large for the integer type is
      // undefined.
      label.number = static_cast<std::int64_t>(std::min(*value, static_cast<double>(kMaxStart)));
    }
  }
  return label;
}

// The ranges of the number tree at `root`, by first page, each first page
// once (the first range the tree gives it). Keys that are not page indices
// and values that are not dictionaries are passed over.
std::vector<LabelRange> read_ranges(const cos::Document& doc, const cos::Object& root) {
  std::vector<LabelRange> ranges;
  std::set<cos::Id> seen;
  std::size_t nodes = 0;
  // Depth-first in key order: the kids are pushed last to first.
  std::vector<std::pair<cos::Object, std::size_t>> stack{{root, 0}};
  while (!stack.empty() && nodes < kMaxLabelTreeNodes) {
    auto [object, depth] = std::move(stack.back());
    stack.pop_back();
    if (const std::optional<cos::Id> id = object.as_ref()) {
      // A node seen before is passed over, so a cycle through references ends here.
      if (!seen.insert(*id).second) continue;
    }
    auto node = doc.resolve(std::move(object));
    if (!node || node->as_dictionary() == nullptr) continue;
    ++nodes;
    const cos::Dictionary& dict = *node->as_dictionary();
    if (const cos::Object* nums = dict.get("Nums"); nums != nullptr) {
      auto pairs = doc.resolve(*nums);
      const cos::Array* array = pairs ? pairs->as_array() : nullptr;
      for (std::size_t i = 0; array != nullptr && i + 1 < array->size(); i += 2) {
        const std::optional<double> key = (*array)[i].as_number();
        // The upper bound lies just below 2^64 (about 1.845e19), which keeps the conversion to an
        // unsigned 64-bit index defined.
        if (!key || *key < 0 || *key != std::floor(*key) || *key >= 1.8e19) continue;
        auto value = doc.resolve((*array)[i + 1]);
        if (!value || value->as_dictionary() == nullptr) continue;
        ranges.push_back(
            LabelRange{static_cast<std::uint64_t>(*key), read_label(doc, *value->as_dictionary())});
      }
    }
    const cos::Object* kids = dict.get("Kids");
    if (kids == nullptr || depth >= kMaxLabelTreeDepth) continue;
    auto list = doc.resolve(*kids);
    if (!list || list->as_array() == nullptr) continue;
    const cos::Array& array = *list->as_array();
    for (std::size_t i = array.size(); i > 0; --i) stack.emplace_back(array[i - 1], depth + 1);
  }
  // The stable sort keeps ranges with equal first pages in the order the tree gave them, so the
  // erase below leaves the first of each. label_of needs the sorted result for its binary search.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const LabelRange& a, const LabelRange& b) { return a.first < b.first; });
  ranges.erase(
      std::unique(ranges.begin(), ranges.end(),
                  [](const LabelRange& a, const LabelRange& b) { return a.first == b.first; }),
      ranges.end());
  return ranges;
}

// The label old page `index` showed: its range's, counted on from the
// range's first page; a page before every range shows its own number.
PageLabel label_of(const std::vector<LabelRange>& ranges, std::uint64_t index) {
  // Finds the first range that starts after the page, so the one before it covers the page. With
  // ranges at 0 and 4, page 6 belongs to the second, at offset 2; if that starts at number 1, the
  // page shows 3.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), index,
                                [](std::uint64_t i, const LabelRange& r) { return i < r.first; });
  if (after == ranges.begin()) {
    // Indices count from 0 and shown numbers from 1, so page 0 shows 1.
    return PageLabel{cos::Name::from_bytes("D"), std::nullopt,
                     static_cast<std::int64_t>(std::min<std::uint64_t>(index + 1, kMaxStart))};
  }
  PageLabel label = std::prev(after)->label;
  const std::uint64_t offset = index - std::prev(after)->first;
  label.number = static_cast<std::int64_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(label.number) + offset, kMaxStart));
  return label;
}

cos::Dictionary label_dictionary(const PageLabel& label) {
  cos::Dictionary dict;
  if (label.style) dict.set("S", cos::Object(*label.style));
  if (label.prefix) dict.set("P", *label.prefix);
  // /St is left out where it says nothing: 1 is its default, and without a style no number is
  // shown.
  if (label.style && label.number != 1) {
    dict.set("St", cos::Object::number(static_cast<double>(label.number)));
  }
  return dict;
}

// The new number tree over `pairs` (index, label, index, label...): the
// pairs in the root itself, or in leaves of at most kLabelPairsPerLeaf
// pairs, each its own object, under the root.
cos::Dictionary number_tree(cos::Document& doc, std::vector<cos::Object> pairs) {
  // Sizes here count array elements, two per pair, so a leaf takes up to 2,048.
  const std::size_t per_leaf = 2 * kLabelPairsPerLeaf;
  if (pairs.size() <= per_leaf)
    return cos::Dictionary{{cos::Name::from_bytes("Nums"), cos::Array(std::move(pairs))}};
  cos::Array kids;
  for (std::size_t start = 0; start < pairs.size(); start += per_leaf) {
    const std::size_t end = std::min(start + per_leaf, pairs.size());
    // The first and last keys are copied before the pairs are moved out below. With 1,500 pairs
    // the second leaf spans elements 2,048 to 2,999, and its last key is at 2,998.
    cos::Array limits{pairs[start], pairs[end - 2]};
    std::vector<cos::Object> leaf_pairs(
        std::make_move_iterator(pairs.begin() + static_cast<std::ptrdiff_t>(start)),
        std::make_move_iterator(pairs.begin() + static_cast<std::ptrdiff_t>(end)));
    cos::Dictionary leaf{{cos::Name::from_bytes("Limits"), cos::Object(std::move(limits))},
                         {cos::Name::from_bytes("Nums"), cos::Array(std::move(leaf_pairs))}};
    kids.push(cos::Object(doc.add_object(cos::Object(std::move(leaf)))));
  }
  return cos::Dictionary{{cos::Name::from_bytes("Kids"), cos::Object(std::move(kids))}};
}

}  // namespace

bool PageLabel::same_text(const PageLabel& other) const {
  if (style != other.style || prefix.has_value() != other.prefix.has_value()) return false;
  return !prefix || *prefix->as_string_bytes() == *other.prefix->as_string_bytes();
}

bool PageLabel::runs_into(const PageLabel& next) const {
  // Roman 3 followed by roman 4 runs on, while 3 followed by 5 does not. Without a style the
  // number is not shown, so equal prefixes suffice.
  return same_text(next) && (!style || next.number == number + 1);
}

DocumentLabels DocumentLabels::read(const cos::Document& doc) {
  DocumentLabels labels;
  const cos::Object* root_ref = doc.trailer().get("Root");
  if (root_ref == nullptr) return labels;
  auto catalog = doc.resolve(*root_ref);
  const cos::Dictionary* dict = catalog ? catalog->as_dictionary() : nullptr;
  const cos::Object* tree = dict != nullptr ? dict->get("PageLabels") : nullptr;
  if (tree == nullptr) return labels;
  // Set as soon as the entry exists, even if no range can be read from it; pages then show their
  // plain numbers instead of empty labels.
  labels.labelled_ = true;
  labels.ranges_ = read_ranges(doc, *tree);
  return labels;
}

PageLabel DocumentLabels::of(std::uint64_t index) const {
  if (!labelled_) return PageLabel{};
  return label_of(ranges_, index);
}

void PageLabelWriter::add(PageLabel label) {
  // The first page has no previous label, so the tree gets a pair for index 0. Pages labelled i,
  // ii, 1 give pairs at 0 and 2.
  if (!previous_ || !previous_->runs_into(label)) {
    pairs_.push_back(cos::Object::number(static_cast<double>(pages_)));
    pairs_.push_back(cos::Object(label_dictionary(label)));
  }
  // Updated for every page, including those that added no pair, because the next comparison is
  // with the page directly before.
  previous_ = std::move(label);
  ++pages_;
}

// Moves the collected pairs out, so the writer is used up afterwards.
Result<void> PageLabelWriter::install(cos::Document& doc) && {
  cos::Object labels(number_tree(doc, std::move(pairs_)));
  cos::MutateOptions indirect_only;
  indirect_only.indirect = true;
  return doc.mutate_path({"Root"}, indirect_only,
                         [&](cos::Document&, cos::Object& root) -> Result<void> {
                           root.make_dictionary().set("PageLabels", std::move(labels));
                           return ok();
                         });
}

Result<void> relabel_pages(cos::Document& doc,
                           const std::vector<std::optional<std::uint64_t>>& sources) {
  const cos::Object* root_ref = doc.trailer().get("Root");
  if (root_ref == nullptr || sources.empty()) return ok();
  auto catalog = doc.resolve(*root_ref);
  // Checked here because DocumentLabels::read would report an unreadable catalog as a document
  // without labels, hiding the error.
  if (!catalog) return std::move(catalog).error();
  const DocumentLabels labels = DocumentLabels::read(doc);
  if (!labels.labelled()) return ok();
  PageLabelWriter writer;
  for (const std::optional<std::uint64_t>& source : sources) {
    // Adjacent blank pages have equal empty labels without a style, so they share one range.
    writer.add(source ? labels.of(*source) : PageLabel{});
  }
  return std::move(writer).install(doc);
}

}  // namespace corvel::pdf
