/*
 * Rebuilds a document's page list from a range text: the old pages are read out flat, copied once
 * per range entry, and grown into a new tree that replaces the old one. Page dictionaries, source
 * indexes and manifest entries are gathered side by side, so position i in each of them is the
 * same new page. Range and manifest errors end the step before the new tree is installed. Dropping
 * left-out pages, relabelling and pointing annotations come after the installation, because they
 * work on the finished page order.
 */
#include "page_list/shuffle.h"

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "documents/boxes.h"
#include "documents/page_copy.h"
#include "errors/encrypted_input.h"
#include "pdf/annotations/annotation_owner.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/navigation/kept_page_objects.h"
#include "pdf/navigation/page_labels.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_tree_build.h"
#include "selection/every_page.h"
#include "selection/page_range_language.h"
#include "selection/page_selection.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Object;
using corvel::pdf::AncestorStack;

// Every page's own dictionary made whole, its object, and the first
// page's boxes.
struct CollectedPages {
  // Parallel to ids: index p in both is the page at 0-based place p of the old tree, and the
  // manifest is read with the same index.
  std::vector<Dictionary> pages;
  std::vector<corvel::cos::Id> ids;
  // Stays empty only when the walk met no page, which shuffle_pages reports as a document without
  // pages.
  std::optional<PageBoxes> first_boxes;
};

corvel::Result<CollectedPages> collect_pages(Document& doc) {
  CollectedPages collected;
  auto walked = visit_every_page(doc,
                                 [&](Document& d, std::uint64_t, corvel::cos::Id id,
                                     const AncestorStack& stack) -> corvel::Result<void> {
                                   if (!collected.first_boxes) {
                                     auto boxes = read_page_boxes(d, stack);
                                     if (!boxes) return std::move(boxes).error();
                                     collected.first_boxes = std::move(*boxes);
                                   }
                                   // The old tree's nodes go away with the shuffle, so what a page
                                   // inherited from them has to be written into its own dictionary
                                   // while the stack is at hand.
                                   auto flat = corvel::pdf::flatten_page_entry(d, stack);
                                   if (!flat) return std::move(flat).error();
                                   collected.pages.push_back(std::move(*flat));
                                   collected.ids.push_back(id);
                                   return corvel::ok();
                                 });
  if (!walked) return std::move(walked).error();
  return collected;
}

// The page's rotation with `quarter_turns` degrees added, in 0 ... 359.
double turned_rotation(const Document& doc, const Dictionary& page, std::int32_t degrees) {
  // The page was flattened before, so a stack holding it alone is enough to find its /Rotate.
  const AncestorStack alone({page});
  // fmod keeps the sign of its first operand: 270 + 180 gives 90, while 0 - 90 gives -90 and is
  // lifted to 270. Adding 0.0 turns the negative zero of 0 - 360 into a plain 0.
  const double turned = std::fmod(corvel::pdf::page_rotation(doc, alone) + degrees, 360.0);
  return (turned < 0 ? turned + 360.0 : turned) + 0.0;
}

// The pages now have new numbers: their annotations' /P must name them.
corvel::Result<void> point_annotations_at_pages(Document& doc) {
  // Walks the tree as it is now, so this has to run after the new tree is installed.
  auto ids = walked_page_ids(doc);
  if (!ids) return std::move(ids).error();
  // Shared by all pages of the walk, so an annotation held by two pages keeps the first one in
  // page order.
  std::set<corvel::cos::Id> done;
  for (const corvel::cos::Id page : *ids) {
    auto pointed = corvel::pdf::point_annotations_at(doc, page, done);
    if (!pointed) return pointed;
  }
  return corvel::ok();
}

}  // namespace

Dictionary blank_page_like(Object media_box) {
  Dictionary page;
  page.set("Type", Object::name("Page"));
  page.set("MediaBox", std::move(media_box));
  page.set("Resources", Object(Dictionary()));
  return page;
}

corvel::Result<InputDoc> shuffle_pages(InputDoc input, std::string_view range) {
  Document& doc = input.doc;
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  auto collected = collect_pages(doc);
  if (!collected) return std::move(collected).error();
  if (!collected->first_boxes) return corvel::Error::msg("Found no pages in document");
  auto count = range_page_count(collected->pages.size());
  if (!count) return std::move(count).error();
  auto entries = parse_page_range(range, *count);
  if (!entries) return page_range_error(entries.error());

  const PageBoxes& first = *collected->first_boxes;
  // Every blank takes its block and boxes from the document's first page, whatever place the blank
  // gets and even if the range leaves that page out.
  const CutBlock blank_block = block_of_boxes(first);
  const std::array<float, 4> blank_media = manifest_media_box(first.media_box);
  // Each page keeps its own object at its first place, so that everything
  // that names it still does.
  corvel::pdf::KeptPageObjects objects(std::move(collected->ids));
  // These three lists grow together by one element per new page; a missed push in one would shift
  // labels or manifest entries against the pages.
  std::vector<corvel::pdf::PageTreeNode> pages;
  std::vector<std::optional<std::uint64_t>> sources;
  std::vector<ManifestPage> manifest;
  pages.reserve(entries->size());
  sources.reserve(entries->size());
  manifest.reserve(entries->size());
  auto add_blank = [&]() {
    pages.push_back({objects.place(doc, std::nullopt),
                     blank_page_like(corvel::pdf::rectangle_object(first.media_box)), 1});
    // An empty source marks a page that has no old page to take a label from.
    sources.emplace_back();
    manifest.push_back(ManifestPage::blank(static_cast<std::uint32_t>(manifest.size() + 1),
                                           blank_block, blank_media));
  };
  for (const PageSpec& entry : *entries) {
    if (entry.is_blank()) {
      add_blank();
      continue;
    }
    const auto p = static_cast<std::size_t>(entry.page);
    // The manifest can be shorter than the page list, so its bound is checked apart from the
    // range's.
    if (p >= input.manifest.size()) return no_manifest_for_page(p);
    // Copied, not moved, because a later entry may name the same page again.
    Dictionary page = collected->pages[p];
    if (entry.rotation != 0) {
      page.set("Rotate", Object::number(turned_rotation(doc, page, entry.rotation)));
    }
    // Read from the flattened copy, so the manifest gets the box the page really has, not the one
    // its old entry carried.
    auto boxes = read_page_boxes(doc, AncestorStack({page}));
    if (!boxes) return std::move(boxes).error();
    ManifestPage copy = input.manifest[p];
    // Numbers follow the new order: if old pages 3 and 1 are named in that order, their entries
    // become 1 and 2.
    copy.page_number = static_cast<std::uint32_t>(manifest.size() + 1);
    copy.media_box = manifest_media_box(boxes->media_box);
    pages.push_back({objects.place(doc, p), std::move(page), 1});
    sources.emplace_back(p);
    manifest.push_back(std::move(copy));
  }
  // A page tree needs a page, so a range that names nothing still yields one blank.
  if (pages.empty()) add_blank();

  auto root = corvel::pdf::grow_page_tree(doc, std::move(pages));
  if (!root) return std::move(root).error();
  auto installed = corvel::pdf::install_page_tree(std::move(*root), doc, {});
  if (!installed) return std::move(installed).error();
  // Which pages are left out is known only after every entry has asked for its place.
  objects.drop_left_out(doc);
  if (auto labelled = corvel::pdf::relabel_pages(doc, sources); !labelled) {
    return std::move(labelled).error();
  }
  if (auto pointed = point_annotations_at_pages(doc); !pointed) return std::move(pointed).error();
  // Replaced last, since the loop above copies from the old entries by old index.
  input.manifest = std::move(manifest);
  return input;
}

}  // namespace ops
