/*
 * Brings listed source pages into a destination by numbering the copies, copying what they use,
 * then handing over the finished page dictionaries. copy_pages_as_list and copy_pages choose the
 * numbers differently and share copy_placed for the rest. There every wanted page is mapped to its
 * new number before the first object is copied; a reference met earlier would be given a number of
 * its own. The page walk then flattens, pins and deep-copies each page into `slots`, from which
 * the result is built in list order. copy_pages alone stores the pages and touches /Kids, once all
 * copying has succeeded.
 */
#include "pdf/copy/copy_pages.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"
#include "pdf/copy/catalog_entries.h"
#include "pdf/copy/object_copier.h"
#include "pdf/copy/pinned_destinations.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_walk.h"

namespace corvel::pdf {

namespace {

// These are the entries a page may take from its ancestors. They have to be brought down because
// the copy loses its /Parent.
constexpr std::string_view kInheritedKeys[] = {"CropBox", "MediaBox", "Resources", "Rotate"};

// Keeps both caches small over a long copy: mark the source, mark the
// destination, trim the source, trim the destination, rest; every five pages.
struct CopySweeps {
  cos::CacheSweep source{5, 1, 3};
  cos::CacheSweep destination{5, 2, 4};
};

// What one list entry becomes: the source page and the number its copy takes.
struct Placement {
  // A negative page marks a gap, and its `id` is then not used.
  std::int64_t page = -1;
  cos::Id id;
};

// Copies the pages of `placements` (numbers already chosen); one element per placement.
Result<std::vector<std::optional<CopiedPage>>> copy_placed(cos::Document& destination,
                                                          cos::Document& source,
                                                          const std::vector<cos::Id>& page_ids,
                                                          const std::vector<Placement>& placements,
                                                          const PageProgress& progress,
                                                          const FieldTies* given_ties) {
  // The count serves to reject bad indexes before anything is copied. It does not prove that the
  // walk will find the page, hence the second check after the walk.
  Result<std::uint64_t> count = page_count(source);
  if (!count) return std::move(count).error();

  // How often each page is wanted, and the number of its first copy.
  std::unordered_map<std::uint64_t, std::uint64_t> occurrences;
  // Holds each page once, in order of first listing: the list {4, -1, 2, 4} gives {4, 2}, with
  // page 4 counted twice in `occurrences`.
  std::vector<std::uint64_t> wanted;
  // Each resolver keeps a reference to the one before it, so they must be declared in this order
  // and outlive `copier`. A fetched object is given its stream data first, then filtered, tied to
  // its field and pinned, so a page read as null is neither tied nor pinned.
  CarryingResolver carrying(source);
  PageFilterResolver filter(carrying, page_ids);
  // Needs a name of its own because FieldTieResolver keeps only a reference; it stays empty when
  // the caller supplies ties.
  const FieldTies read_ties = given_ties != nullptr ? FieldTies() : FieldTies::read(source);
  FieldTieResolver tied(filter, given_ties != nullptr ? *given_ties : read_ties);
  PinnedDestinationResolver pinned(tied, source, page_ids);
  ObjectCopier copier(pinned, destination);
  for (const Placement& placement : placements) {
    if (placement.page < 0) continue;
    const auto index = static_cast<std::uint64_t>(placement.page);
    if (index >= *count) {
      return Error::io(ErrorKind::InvalidInput, "page " + std::to_string(index) +
                                                    " is beyond the last page of the source (" +
                                                    std::to_string(*count) + " pages)");
    }
    // Only the first copy enters the map. If page 4 is placed as objects 10 and 12, links to it
    // lead to 10.
    if (occurrences[index]++ == 0) {
      wanted.push_back(index);
      if (index < page_ids.size()) copier.map_to(page_ids[static_cast<std::size_t>(index)], placement.id);
    }
  }
  // Exclusion goes by object number, so it also catches a page without a /Type, which the filter
  // could not recognise by its content.
  for (std::uint64_t index = 0; index < page_ids.size(); ++index) {
    if (!occurrences.contains(index)) filter.exclude_page(index);
  }

  // Has to wait until the mapping and exclusions above are complete, since it uses the same
  // copier.
  Result<cos::Object> metadata = copy_catalog_entries(source, copier);
  if (!metadata) return std::move(metadata).error();

  // Keyed by source index, because the walk need not meet the pages in list order.
  std::unordered_map<std::uint64_t, cos::Dictionary> slots;
  CopySweeps sweeps;
  Result<void> walked = visit_pages(
      source, wanted,
      [&](cos::Document&, std::uint64_t index, cos::Id, const AncestorStack& ancestors)
          -> Result<void> {
        if (progress) progress(index);
        Result<cos::Dictionary> page = flatten_page_entry(source, ancestors);
        if (!page) return std::move(page).error();
        // Set before deep_copy, so this reference goes through the copier's map like the page's
        // own.
        if (metadata->as_ref()) page->set("Metadata", *metadata);
        cos::Object object(std::move(*page));
        // The page dictionary was not fetched through `pinned`, so it is pinned by hand. This must
        // precede deep_copy: pinning puts in source page references, which the copier then
        // rewrites.
        pinned.pin(object);
        Result<void> copied = copier.deep_copy(object);
        if (!copied) return copied;
        // deep_copy stores what the page refers to but not the page itself, which is kept here
        // until its place is known.
        slots[index] = std::move(*object.as_dictionary());
        source.sweep_cache(sweeps.source);
        destination.sweep_cache(sweeps.destination);
        return ok();
      });
  if (!walked) return std::move(walked).error();
  // Sorting makes the error name the lowest missing page, whatever the list order. Passing this
  // loop also guarantees that slots.at below finds its entry.
  std::sort(wanted.begin(), wanted.end());
  for (std::uint64_t index : wanted) {
    if (!slots.contains(index)) {
      return Error::io(ErrorKind::InvalidData,
                       "page " + std::to_string(index) + " not found in page tree");
    }
  }

  std::vector<std::optional<CopiedPage>> out;
  out.reserve(placements.size());
  for (const Placement& placement : placements) {
    if (placement.page < 0) {
      // The empty element keeps positions aligned with the list, which copy_pages relies on when
      // it fills /Kids.
      out.emplace_back();
      continue;
    }
    const auto index = static_cast<std::uint64_t>(placement.page);
    cos::Dictionary& slot = slots.at(index);
    // Counts down to the last use, the only one that may move the dictionary out. A page listed
    // twice goes 2 to 1 and is copied, then 1 to 0 and is moved.
    if (--occurrences.at(index) > 0) {
      out.push_back(CopiedPage{placement.id, slot});
    } else {
      out.push_back(CopiedPage{placement.id, std::move(slot)});
    }
  }
  return out;
}

// The placeholder new_document puts into every slot of its tree.
bool is_placeholder(const cos::Document& doc, cos::Id id, cos::Id root) {
  Result<cos::Object> object = doc.get_object(id);
  // An unreadable object counts as no placeholder, so the copy gets a fresh number.
  if (!object) return false;
  cos::Dictionary blank = new_blank_page();
  blank.insert(cos::Name::from_bytes("Parent"), cos::Object(root));
  // The whole dictionary is compared: one extra or different entry makes it a real page, whose
  // number must not be taken over.
  return *object == cos::Object(std::move(blank));
}

}  // namespace

Result<cos::Dictionary> flatten_page_entry(const cos::Resolver& resolver,
                                           const AncestorStack& ancestors) {
  // With an empty stack, size() - 1 below would wrap around.
  if (ancestors.empty()) return Error::io(ErrorKind::InvalidData);
  cos::Dictionary page = ancestors.page();
  for (std::string_view key : kInheritedKeys) {
    const cos::Object* own = page.get(key);
    if (!gives_way(resolver, ancestors, ancestors.size() - 1, key, own)) continue;
    // Removed even if no ancestor offers a replacement; the page then ends up without the key.
    if (own != nullptr) page.remove(key);
    // Starts at the page's parent and climbs: a stack of three visits 1, then 0. The first usable
    // value wins.
    for (std::size_t i = ancestors.size() - 1; i-- > 0;) {
      const cos::Object* inherited = ancestors[i].get(key);
      if (is_value(resolver, key, inherited)) {
        page.insert(cos::Name::from_bytes(key), *inherited);
        break;
      }
    }
  }
  // A /Parent left in place would send the copier up into the source's page tree.
  page.remove("Parent");
  return page;
}

Result<std::vector<std::optional<CopiedPage>>> copy_pages_as_list(
    cos::Document& destination, cos::Document& source, const std::vector<cos::Id>& page_ids,
    const std::vector<std::int64_t>& page_list, const PageProgress& progress,
    const FieldTies* ties) {
  std::vector<Placement> placements;
  placements.reserve(page_list.size());
  // Numbers are reserved in list order, and gaps use none.
  for (std::int64_t page : page_list) {
    placements.push_back(
        Placement{page, page < 0 ? cos::Id{} : destination.reserve_object_number()});
  }
  return copy_placed(destination, source, page_ids, placements, progress, ties);
}

Result<void> copy_pages(cos::Document& destination, cos::Document& source,
                        const std::vector<cos::Id>& page_ids,
                        const std::vector<std::int64_t>& page_list, const PageProgress& progress,
                        const FieldTies* ties) {
  Result<cos::Id> root =
      cos::get_path<cos::Id>(destination, destination.trailer(), cos::Path{"Root", "Pages"});
  if (!root) return std::move(root).error();
  Result<cos::Object> kids_value =
      cos::get_path<cos::Object>(destination, destination.trailer(), cos::Path{"Root", "Pages", "Kids"});
  if (!kids_value) return std::move(kids_value).error();
  cos::Object kids_object = std::move(*kids_value);
  // The path may end at a reference to the array, which is followed one step.
  if (const std::optional<cos::Id> id = kids_object.as_ref()) {
    Result<cos::Object> fetched = destination.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    kids_object = std::move(*fetched);
  }
  const cos::Array* kids = kids_object.as_array();
  if (kids == nullptr) {
    return Error::io(ErrorKind::InvalidData, "the destination's /Root/Pages/Kids is not an array");
  }

  // Entries beyond /Kids have no place to go and are not copied.
  const std::size_t n = std::min(page_list.size(), kids->size());
  std::vector<Placement> placements;
  placements.reserve(n);
  // A placeholder listed twice (a hand-made tree) is taken once.
  std::set<cos::Id> reused;
  for (std::size_t i = 0; i < n; ++i) {
    if (page_list[i] < 0) {
      placements.push_back(Placement{});
      continue;
    }
    const std::optional<cos::Id> slot = (*kids)[i].as_ref();
    // An element that is not a reference, or holds a real page, gets a new number. Reusing one
    // number twice would let the second page overwrite the first.
    const bool reuse = slot && !reused.contains(*slot) && is_placeholder(destination, *slot, *root);
    if (reuse) reused.insert(*slot);
    placements.push_back(
        Placement{page_list[i], reuse ? *slot : destination.reserve_object_number()});
  }

  Result<std::vector<std::optional<CopiedPage>>> copies =
      copy_placed(destination, source, page_ids, placements, progress, ties);
  if (!copies) return std::move(copies).error();

  // Nothing in /Kids has changed up to here, so a failed copy leaves the destination's page list
  // as it was.
  return destination.mutate_path(
      cos::Path{"Root", "Pages", "Kids"}, cos::MutateOptions{.create = true, .update = false, .indirect = true},
      [&](cos::Document& doc, cos::Object& value) -> Result<void> {
        cos::Array* array = value.as_array();
        if (array == nullptr) return Error::io(ErrorKind::InvalidData, "the destination's /Root/Pages/Kids is not an array");
        for (std::size_t i = 0; i < copies->size() && i < array->size(); ++i) {
          std::optional<CopiedPage>& copy = (*copies)[i];
          if (!copy) continue;
          // Added only after the deep copy, which would have taken this destination reference for
          // a source one.
          copy->dictionary.set("Parent", cos::Object(*root));
          // Fills the number that links from other copied pages already name.
          doc.set_object(copy->id, cos::Object(std::move(copy->dictionary)));
          (*array)[i] = cos::Object(copy->id);
        }
        return ok();
      });
}

}  // namespace corvel::pdf
