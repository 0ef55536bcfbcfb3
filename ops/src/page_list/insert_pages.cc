#include "page_list/insert_pages.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "documents/page_origins.h"
#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/pages/page_tree_build.h"
#include "pdf/pages/page_tree_limits.h"
#include "documents/page_copy.h"
#include "logging/log.h"
#include "page_list/shuffle.h"
#include "page_list/split.h"
#include "selection/page_range_language.h"
#include "steps/step_error.h"
#include "text/utf8.h"

namespace ops {
namespace {

constexpr std::string_view kLog = "ops::runner::insert_pages";

using corvel::cos::Array;
using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;

corvel::Error invalid(std::string text) {
  return corvel::Error::io(corvel::ErrorKind::InvalidData, std::move(text));
}

// A /Pages node or page fetched as a dictionary, or the /Parent error.
corvel::Result<Dictionary> parent_node(const Document& doc, Id id) {
  auto object = doc.get_object(id);
  if (!object) return std::move(object).error();
  if (Dictionary* dict = object->as_dictionary()) return std::move(*dict);
  return invalid("Expected /Parent to be a dict.  Found " + object->fmt_display());
}

// Hangs `subtree` (a /Pages node over the copied pages, not yet stored)
// into the tree: in the /Kids of the parent of `located`, before it when
// `before` is set and at the end otherwise; every node above grows by
// `added` pages.
corvel::Result<void> hang_subtree(Document& doc, Id located, bool before,
                                  corvel::pdf::PageTreeRoot subtree, std::uint64_t added) {
  auto page = parent_node(doc, located);
  if (!page) return std::move(page).error();
  const Object* parent_ref = page->get("Parent");
  const std::optional<Id> parent_id = parent_ref != nullptr ? parent_ref->as_ref() : std::nullopt;
  if (!parent_id) return invalid("Pages tree node missing /Parent.");
  auto parent = parent_node(doc, *parent_id);
  if (!parent) return std::move(parent).error();

  // /Kids held in the node or in an array object of its own.
  Object* kids_entry = parent->get_mut("Kids");
  std::optional<Id> kids_id = kids_entry != nullptr ? kids_entry->as_ref() : std::nullopt;
  Object kids_object = kids_id ? resolve_or_null(doc, *kids_entry)
                               : (kids_entry != nullptr ? *kids_entry : Object());
  Array* kids = kids_object.as_array();
  if (kids == nullptr) {
    return invalid("Expected /Kids to be an array.  Found " + kids_object.fmt_display());
  }
  std::size_t slot = kids->size();
  if (before) {
    for (std::size_t i = 0; i < kids->size(); ++i) {
      if ((*kids)[i].as_ref() == located) {
        slot = i;
        break;
      }
    }
  }
  subtree.first.as_dictionary()->set("Parent", Object(*parent_id));
  kids->insert(slot, Object(subtree.second));
  doc.set_object(subtree.second, std::move(subtree.first));
  if (kids_id) {
    doc.set_object(*kids_id, std::move(kids_object));
  } else {
    parent->set("Kids", std::move(kids_object));
  }

  // Every node from the parent up counts the new pages.
  Id node_id = *parent_id;
  Dictionary node = std::move(*parent);
  for (std::size_t level = 0; level < corvel::pdf::kMaxPageTreeDepth; ++level) {
    const Object* count = node.get("Count");
    const double old = count != nullptr ? resolve_or_null(doc, *count).as_number().value_or(0) : 0;
    node.set("Count", Object::number(old + static_cast<double>(added)));
    const Object* up = node.get("Parent");
    const std::optional<Id> up_id = up != nullptr ? up->as_ref() : std::nullopt;
    doc.set_object(node_id, Object(std::move(node)));
    if (!up_id) break;
    auto next = parent_node(doc, *up_id);
    if (!next) return std::move(next).error();
    node_id = *up_id;
    node = std::move(*next);
  }
  return corvel::ok();
}

// Whether the /Parent links from `page` up lead to the root /Pages node of
// the catalog, each node listing the one below it among its /Kids: only then
// do pages hung in beside it, and the counts raised above it, belong to the
// tree the pages are read from.
bool parent_links_reach_root(const Document& doc, Id page) {
  auto pages = corvel::cos::get_path<Object>(doc, doc.trailer(), {"Root", "Pages"});
  const std::optional<Id> root_id = pages ? pages->as_ref() : std::nullopt;
  if (!root_id) return false;
  Id child = page;
  auto node = parent_node(doc, page);
  for (std::size_t level = 0; node && level < corvel::pdf::kMaxPageTreeDepth; ++level) {
    const Object* up = node->get("Parent");
    const std::optional<Id> up_id = up != nullptr ? up->as_ref() : std::nullopt;
    if (!up_id) return false;
    auto parent = parent_node(doc, *up_id);
    if (!parent) return false;
    const Object* kids_entry = parent->get("Kids");
    const Object kids = kids_entry != nullptr ? resolve_or_null(doc, *kids_entry) : Object();
    const Array* list = kids.as_array();
    if (list == nullptr ||
        std::none_of(list->begin(), list->end(),
                     [&](const Object& kid) { return kid.as_ref() == child; })) {
      return false;
    }
    if (*up_id == *root_id) return true;
    child = *up_id;
    node = std::move(parent);
  }
  return false;
}

std::string range_piece(std::uint64_t start, std::uint64_t end) {
  if (end <= start + 1) return std::to_string(start);
  if (end == start + 2) return std::to_string(start) + ", " + std::to_string(start + 1);
  return std::to_string(start) + "-" + std::to_string(end - 1);
}

struct Inserted {
  InputDoc target;
  std::uint64_t place = 0;  // 0-based index of the first inserted page
  std::uint64_t added = 0;
  std::uint64_t target_pages = 0;  // before the insertion
};

// Copies every page of `source` into `target` before its page `before`
// (0-based; past the end appends). Everything that can be refused is
// refused before the target changes.
corvel::Result<Inserted> insert_document(InputDoc target, InputDoc& source, std::uint64_t before,
                                         const ProgressFn& progress) {
  // Each fault names the document it lies in: the one inserted or the one
  // that takes the pages.
  const auto in_source = [&source](corvel::Error error) {
    return in_file(std::move(error), source.doc.path());
  };
  const PageOrigins target_origins(target);
  const auto in_target = [&target_origins](corvel::Error error) {
    return target_origins.name(std::move(error));
  };
  if (auto refused = refuse_encrypted(target.doc); !refused) {
    return in_target(std::move(refused).error());
  }
  if (auto refused = refuse_encrypted(source.doc); !refused) {
    return in_source(std::move(refused).error());
  }
  auto source_ids = walked_page_ids(source.doc);
  if (!source_ids) return in_source(std::move(source_ids).error());
  const std::uint64_t added = source_ids->size();
  if (added == 0) {
    return invalid("The document to insert, " + corvel::utf8_lossy(source.doc.path().native()) +
                   ", has no pages");
  }
  std::vector<std::int64_t> indexes;
  indexes.reserve(source_ids->size());
  for (std::uint64_t i = 0; i < added; ++i) indexes.push_back(static_cast<std::int64_t>(i));
  auto inserted_manifest = pick_manifest_pages(source.manifest, indexes);
  if (!inserted_manifest) return in_source(std::move(inserted_manifest).error());

  auto target_ids = walked_page_ids(target.doc);
  if (!target_ids) return in_target(std::move(target_ids).error());
  const std::uint64_t n = target_ids->size();
  if (target.manifest.size() < n) return in_target(no_manifest_for_page(target.manifest.size()));
  const std::uint64_t place = std::min(before, n);
  const auto located_index = static_cast<std::size_t>(place < n ? place : n - 1);
  if (n != 0 && !parent_links_reach_root(target.doc, (*target_ids)[located_index])) {
    // A damaged tree (a page whose /Parent is a node the tree does not
    // reach): the pages are laid out in a new tree first, so that the
    // inserted ones hang where the tree is read.
    corvel::logging::warn(kLog, corvel::utf8_lossy(target.doc.path().native()) +
                                    ": the page tree's /Parent links do not lead to its root; "
                                    "it is rebuilt before pages are inserted");
    auto rebuilt = shuffle_pages(std::move(target), "all");
    if (!rebuilt) return in_target(std::move(rebuilt).error());
    target = std::move(*rebuilt);
    target_ids = walked_page_ids(target.doc);
    if (!target_ids) return in_target(std::move(target_ids).error());
    if (target_ids->size() != n) return in_target(invalid("The page tree could not be rebuilt"));
  }

  // The source's layers come along with its catalogue: read whose they
  // are before the copy mixes them with the target's.
  std::vector<LayerFile> layer_files =
      merged_layer_files(target.doc, target.layer_files, source.doc, source.layer_files);

  // The copies are made in memory: a fault met while copying lies in the
  // pages read.
  auto copies = corvel::pdf::copy_pages_as_list(target.doc, source.doc, *source_ids, indexes,
                                                page_progress(progress));
  if (!copies) return in_source(std::move(copies).error());
  std::vector<corvel::pdf::PageTreeNode> nodes;
  std::vector<Dictionary> copied_pages;
  nodes.reserve(copies->size());
  for (std::optional<corvel::pdf::CopiedPage>& copy : *copies) {
    if (!copy) return in_source(invalid("A page to insert was not copied"));
    copied_pages.push_back(copy->dictionary);
    nodes.push_back(corvel::pdf::PageTreeNode{copy->id, std::move(copy->dictionary), 1});
  }
  if (auto tied = corvel::pdf::tie_fields_to_pages(target.doc, copied_pages); !tied) {
    return in_target(std::move(tied).error());
  }
  if (auto fields = corvel::pdf::add_form_fields(
          target.doc, corvel::pdf::fields_of_pages(target.doc, copied_pages)); !fields) {
    return in_target(std::move(fields).error());
  }
  auto subtree = corvel::pdf::grow_page_tree(target.doc, std::move(nodes));
  if (!subtree) return in_target(std::move(subtree).error());
  if (n == 0) {
    // A target without pages: the inserted pages are all it has.
    auto installed = corvel::pdf::install_page_tree(std::move(*subtree), target.doc, {});
    if (!installed) return in_target(std::move(installed).error());
  } else {
    const bool before_page = place < n;
    const Id located = (*target_ids)[located_index];
    auto hung = hang_subtree(target.doc, located, before_page, std::move(*subtree), added);
    if (!hung) return in_target(std::move(hung).error());
  }

  std::vector<ManifestPage>& manifest = target.manifest;
  manifest.resize(static_cast<std::size_t>(n));
  manifest.insert(manifest.begin() + static_cast<std::ptrdiff_t>(place),
                  std::make_move_iterator(inserted_manifest->begin()),
                  std::make_move_iterator(inserted_manifest->end()));
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    manifest[i].page_number = static_cast<std::uint32_t>(i + 1);
  }
  target.layer_files = std::move(layer_files);
  return Inserted{std::move(target), place, added, n};
}

}  // namespace

static std::uint64_t repeated_page_count(std::uint64_t insert_before, std::uint64_t repeat_every,
                                         std::uint64_t inserted, std::uint64_t target_pages) {
  // The same walk as insert_positions, counting in place of writing.
  const std::uint64_t m = std::min(insert_before, target_pages + 1);
  const std::uint64_t e0 = m + inserted;
  const std::uint64_t total = inserted + target_pages;
  const std::uint64_t d = repeat_every;
  std::uint64_t count = e0 - 1;
  for (std::uint64_t g = e0; g <= total && d > 0; g += d) {
    count += std::min(g + d, total + 1) - g;
    if (g + d <= total || (g + d == total + 1 && m >= 2)) count += e0 - m;
  }
  return count;
}

std::string insert_positions(std::uint64_t insert_before, std::uint64_t repeat_every,
                             std::uint64_t inserted, std::uint64_t target_pages) {
  const std::uint64_t m = std::min(insert_before, target_pages + 1);
  const std::uint64_t e0 = m + inserted;
  const std::uint64_t total = inserted + target_pages;
  const std::uint64_t d = repeat_every;
  std::string text = range_piece(1, e0);
  auto add = [&](std::uint64_t start, std::uint64_t end) {
    text += ", ";
    text += range_piece(start, end);
  };
  for (std::uint64_t g = e0; g <= total && d > 0; g += d) {
    add(g, std::min(g + d, total + 1));
    if (g + d <= total || (g + d == total + 1 && m >= 2)) add(m, e0);
  }
  return text;
}

corvel::Result<InputDoc> insert_pages(InputDoc target, const InsertPagesValues& values,
                                      InputDoc& source, const ProgressFn& progress) {
  if (values.repeat && values.repeat_page_num == 0) {
    return step_refusal("repeatPageNum must be at least 1 when repeat is on");
  }
  // 1 is before the first page; 0 counts as past the end.
  const std::uint64_t before =
      values.insert_before_page == 0 ? UINT64_MAX : std::uint64_t{values.insert_before_page} - 1;
  auto inserted = insert_document(std::move(target), source, before, progress);
  if (!inserted) return std::move(inserted).error();
  if (!values.repeat) return std::move(inserted->target);
  // The repetition counts from where the pages went, not from the number
  // asked for, so 0 and numbers past the end repeat nothing.
  const std::uint64_t pages = repeated_page_count(inserted->place + 1, values.repeat_page_num,
                                                  inserted->added, inserted->target_pages);
  if (pages > kMaxPageSpecs) {
    // Refused before the positions are written out: their text is the
    // program's own, and quoting it would bury the reason.
    return step_refusal("InsertPages with repeat gives " + std::to_string(pages) +
                        " pages, more than the " + std::to_string(kMaxPageSpecs) +
                        " a page list may hold");
  }
  const std::string positions = insert_positions(inserted->place + 1, values.repeat_page_num,
                                                 inserted->added, inserted->target_pages);
  return shuffle_pages(std::move(inserted->target), positions);
}

corvel::Result<InputDoc> merge(std::vector<InputDoc> docs, const ProgressFn& progress) {
  if (docs.empty()) return corvel::Error::msg("Empty doc list passed to merge().");
  InputDoc merged = std::move(docs.front());
  for (std::size_t i = 1; i < docs.size(); ++i) {
    auto appended = insert_document(std::move(merged), docs[i], UINT64_MAX, progress);
    if (!appended) return std::move(appended).error();
    merged = std::move(appended->target);
    // The appended document is no longer needed.
    InputDoc dropped = std::move(docs[i]);
  }
  return merged;
}

}  // namespace ops
