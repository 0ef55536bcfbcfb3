#include "page_list/insert_pages.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cos/lookup/path.h"
#include "documents/page_copy.h"
#include "documents/page_origins.h"
#include "page_list/shuffle.h"
#include "page_list/split.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/navigation/page_labels.h"
#include "pdf/pages/page_tree_build.h"
#include "selection/every_page.h"
#include "selection/page_range_language.h"
#include "steps/step_error.h"
#include "text/utf8.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;
using corvel::pdf::PageTreeNode;

corvel::Error invalid(std::string text) {
  return corvel::Error::io(corvel::ErrorKind::InvalidData, std::move(text));
}

std::string range_piece(std::uint64_t start, std::uint64_t end) {
  if (end <= start + 1) return std::to_string(start);
  if (end == start + 2) return std::to_string(start) + ", " + std::to_string(start + 1);
  return std::to_string(start) + "-" + std::to_string(end - 1);
}

// A document's pages as entries of a new tree: each page its own dictionary
// with what it inherits from the nodes above it, under its own number, so
// that what refers to the page (an annotation's /P, a link) still does. A
// page the tree lists twice takes a new number for its second place, where
// it needs a /Parent of its own. The old tree's /Pages nodes are listed for
// the new one to take their numbers.
struct TreePages {
  std::vector<PageTreeNode> pages;
  std::vector<Id> old_nodes;
};

corvel::Result<TreePages> pages_for_new_tree(Document& doc) {
  TreePages out;
  std::set<Id> placed;
  auto nodes = corvel::pdf::visit_every_page_listing_nodes(
      doc,
      [&](Document& d, std::uint64_t, Id id,
          const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        auto flat = corvel::pdf::flatten_page_entry(d, stack);
        if (!flat) return std::move(flat).error();
        const Id place = placed.insert(id).second ? id : d.reserve_object_number();
        out.pages.push_back(PageTreeNode{place, std::move(*flat), 1});
        return corvel::ok();
      });
  if (!nodes) return std::move(nodes).error();
  out.old_nodes = std::move(*nodes);
  return out;
}

// What is read of a document before its pages are copied: their
// references and manifest entries.
struct SourcePages {
  std::vector<Id> ids;
  std::vector<ManifestPage> manifest;
};

corvel::Result<SourcePages> read_source(InputDoc& source) {
  const auto in_source = [&source](corvel::Error error) {
    return in_file(std::move(error), source.doc.path());
  };
  if (auto refused = refuse_encrypted(source.doc); !refused) {
    return in_source(std::move(refused).error());
  }
  auto ids = walked_page_ids(source.doc);
  if (!ids) return in_source(std::move(ids).error());
  if (ids->empty()) {
    return invalid("The document to insert, " + corvel::utf8_lossy(source.doc.path().native()) +
                   ", has no pages");
  }
  std::vector<std::int64_t> indexes;
  indexes.reserve(ids->size());
  for (std::size_t i = 0; i < ids->size(); ++i) indexes.push_back(static_cast<std::int64_t>(i));
  auto manifest = pick_manifest_pages(source.manifest, indexes);
  if (!manifest) return in_source(std::move(manifest).error());
  return SourcePages{std::move(*ids), std::move(*manifest)};
}

// The pages of one document copied into another, with their manifest
// entries and the form fields of their widgets, before any of them is in
// the target's tree or form.
struct CopiedPages {
  std::vector<PageTreeNode> pages;
  std::vector<ManifestPage> manifest;
  std::vector<Object> fields;
  std::vector<LayerFile> layer_files;  // the target's list once they are in
};

using NameFault = std::function<corvel::Error(corvel::Error)>;

// Copies every page of `source` (read_source) into `target`'s document.
// Each fault names the document it lies in: the source, or the target
// through `in_target`. Costs what the source's pages cost, whatever the
// target holds.
corvel::Result<CopiedPages> copy_every_page(InputDoc& target, InputDoc& source, SourcePages read,
                                            const ProgressFn& progress,
                                            const NameFault& in_target) {
  CopiedPages out;
  // The source's layers come along with its catalogue: read whose they
  // are before the copy mixes them with the target's.
  out.layer_files =
      merged_layer_files(target.doc, target.layer_files, source.doc, source.layer_files);
  std::vector<std::int64_t> indexes;
  indexes.reserve(read.ids.size());
  for (std::size_t i = 0; i < read.ids.size(); ++i) {
    indexes.push_back(static_cast<std::int64_t>(i));
  }
  // The copies are made in memory: a fault met while copying lies in the
  // pages read.
  auto copies = corvel::pdf::copy_pages_as_list(target.doc, source.doc, read.ids, indexes,
                                                page_progress(progress));
  if (!copies) return in_file(std::move(copies).error(), source.doc.path());
  std::vector<Dictionary> copied_pages;
  copied_pages.reserve(copies->size());
  out.pages.reserve(copies->size());
  for (std::optional<corvel::pdf::CopiedPage>& copy : *copies) {
    if (!copy) return in_file(invalid("A page to insert was not copied"), source.doc.path());
    copied_pages.push_back(copy->dictionary);
    out.pages.push_back(PageTreeNode{copy->id, std::move(copy->dictionary), 1});
  }
  if (auto tied = corvel::pdf::tie_fields_to_pages(target.doc, copied_pages); !tied) {
    return in_target(std::move(tied).error());
  }
  out.fields = corvel::pdf::fields_of_pages(target.doc, copied_pages);
  out.manifest = std::move(read.manifest);
  return out;
}

void number_manifest(std::vector<ManifestPage>& manifest) {
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    manifest[i].page_number = static_cast<std::uint32_t>(i + 1);
  }
}

struct Inserted {
  InputDoc target;
  std::uint64_t place = 0;  // 0-based index of the first inserted page
  std::uint64_t added = 0;
  std::uint64_t target_pages = 0;  // before the insertion
};

// Copies every page of `source` into `target` before its page `before`
// (0-based; past the end appends). Everything that can be refused is
// refused before the target's tree changes. The target gets a new tree
// over all its pages: inserting into the tree it has would hang the pages
// a level below the page they go beside, and a run of insertions would
// make it ever deeper.
corvel::Result<Inserted> insert_document(InputDoc target, InputDoc& source, std::uint64_t before,
                                         const ProgressFn& progress) {
  const PageOrigins target_origins(target);
  const NameFault in_target = [&target_origins](corvel::Error error) {
    return target_origins.name(std::move(error));
  };
  if (auto refused = refuse_encrypted(target.doc); !refused) {
    return in_target(std::move(refused).error());
  }
  auto read = read_source(source);
  if (!read) return std::move(read).error();
  auto tree = pages_for_new_tree(target.doc);
  if (!tree) return in_target(std::move(tree).error());
  const auto target_labels = corvel::pdf::DocumentLabels::read(target.doc);
  const auto source_labels = corvel::pdf::DocumentLabels::read(source.doc);
  std::vector<PageTreeNode>& pages = tree->pages;
  const std::uint64_t n = pages.size();
  if (target.manifest.size() < n) return in_target(no_manifest_for_page(target.manifest.size()));
  auto copied = copy_every_page(target, source, std::move(*read), progress, in_target);
  if (!copied) return std::move(copied).error();
  if (auto fields = corvel::pdf::add_form_fields(target.doc, std::move(copied->fields)); !fields) {
    return in_target(std::move(fields).error());
  }

  const std::uint64_t place = std::min(before, n);
  const std::uint64_t added = copied->pages.size();
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(place),
               std::make_move_iterator(copied->pages.begin()),
               std::make_move_iterator(copied->pages.end()));
  auto root = corvel::pdf::grow_page_tree(target.doc, std::move(pages), std::move(tree->old_nodes));
  if (!root) return in_target(std::move(root).error());
  if (auto installed = corvel::pdf::install_page_tree(std::move(*root), target.doc, {});
      !installed) {
    return in_target(std::move(installed).error());
  }
  // Every page keeps the label it showed in its own file.
  corvel::pdf::PageLabelWriter labels;
  for (std::uint64_t i = 0; i < n + added; ++i) {
    if (i < place) {
      labels.add(target_labels.of(i));
    } else if (i < place + added) {
      labels.add(source_labels.of(i - place));
    } else {
      labels.add(target_labels.of(i - added));
    }
  }
  if (target_labels.labelled() || source_labels.labelled()) {
    if (auto labelled = std::move(labels).install(target.doc); !labelled) {
      return in_target(std::move(labelled).error());
    }
  }

  std::vector<ManifestPage>& manifest = target.manifest;
  manifest.resize(static_cast<std::size_t>(n));
  manifest.insert(manifest.begin() + static_cast<std::ptrdiff_t>(place),
                  std::make_move_iterator(copied->manifest.begin()),
                  std::make_move_iterator(copied->manifest.end()));
  number_manifest(manifest);
  target.layer_files = std::move(copied->layer_files);
  return Inserted{std::move(target), place, added, n};
}

// The first document of a Merge: how many pages its tree holds and how many
// levels of nodes stand above the deepest of them.
struct FirstTree {
  std::uint64_t pages = 0;
  std::size_t height = 0;
};

corvel::Result<FirstTree> first_tree(Document& doc) {
  FirstTree shape;
  auto walked =
      visit_every_page(doc,
                       [&](Document&, std::uint64_t, Id,
                           const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
                         shape.height = std::max(shape.height, stack.size() - 1);
                         return corvel::ok();
                       });
  if (!walked) return std::move(walked).error();
  shape.pages = *walked;
  return shape;
}

// The tree of a merged document: the pages copied from the later
// documents, and before them the first document's pages. Its tree goes in
// whole (its pages and their objects stay as they are) where it adds no
// level that a tree of all the pages would not have; a deeper one is laid
// out anew with the rest.
corvel::Result<corvel::pdf::PageTreeRoot> merged_tree(Document& doc, const FirstTree& first,
                                                      std::vector<PageTreeNode> copied) {
  const std::uint64_t total = first.pages + copied.size();
  if (first.pages == 0) return corvel::pdf::grow_page_tree(doc, std::move(copied));
  if (first.height > corvel::pdf::built_tree_height(total)) {
    auto tree = pages_for_new_tree(doc);
    if (!tree) return std::move(tree).error();
    tree->pages.insert(tree->pages.end(), std::make_move_iterator(copied.begin()),
                       std::make_move_iterator(copied.end()));
    return corvel::pdf::grow_page_tree(doc, std::move(tree->pages), std::move(tree->old_nodes));
  }
  auto root = corvel::cos::get_path<Object>(doc, doc.trailer(), {"Root", "Pages"});
  if (!root) return std::move(root).error();
  const std::optional<Id> root_id = root->as_ref();
  if (!root_id) {
    return invalid("Expected /Root/Pages to be a reference; found " + root->fmt_display());
  }
  auto node = doc.get_object(*root_id);
  if (!node) return std::move(node).error();
  Dictionary* dict = node->as_dictionary();
  if (dict == nullptr) {
    return invalid("Expected /Root/Pages to be a dictionary; found " + node->fmt_display());
  }
  return corvel::pdf::grow_page_tree_behind(
      doc, PageTreeNode{*root_id, std::move(*dict), first.pages}, first.height, std::move(copied));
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
  if (docs.size() == 1) return merged;
  // Named only when a fault needs it: reading every page's origin for each
  // file appended would cost what the whole merged document costs.
  const NameFault in_merged = [&merged](corvel::Error error) {
    return PageOrigins(merged).name(std::move(error));
  };
  if (auto refused = refuse_encrypted(merged.doc); !refused) {
    return in_merged(std::move(refused).error());
  }
  auto first = first_tree(merged.doc);
  if (!first) return in_merged(std::move(first).error());
  if (merged.manifest.size() < first->pages) {
    return in_merged(no_manifest_for_page(merged.manifest.size()));
  }
  merged.manifest.resize(static_cast<std::size_t>(first->pages));
  // Every page keeps the label it showed in its own file.
  corvel::pdf::PageLabelWriter labels;
  const auto first_labels = corvel::pdf::DocumentLabels::read(merged.doc);
  bool labelled = first_labels.labelled();
  for (std::uint64_t i = 0; i < first->pages; ++i) labels.add(first_labels.of(i));

  // Every later document's pages are copied first and the tree is grown
  // once over all of them, so that no file walks what the files before it
  // brought.
  std::vector<PageTreeNode> pages;
  std::vector<Object> fields;
  for (std::size_t i = 1; i < docs.size(); ++i) {
    auto read = read_source(docs[i]);
    if (!read) return std::move(read).error();
    auto copied = copy_every_page(merged, docs[i], std::move(*read), progress, in_merged);
    if (!copied) return std::move(copied).error();
    const auto own_labels = corvel::pdf::DocumentLabels::read(docs[i].doc);
    labelled = labelled || own_labels.labelled();
    for (std::uint64_t p = 0; p < copied->pages.size(); ++p) labels.add(own_labels.of(p));
    pages.insert(pages.end(), std::make_move_iterator(copied->pages.begin()),
                 std::make_move_iterator(copied->pages.end()));
    merged.manifest.insert(merged.manifest.end(), std::make_move_iterator(copied->manifest.begin()),
                           std::make_move_iterator(copied->manifest.end()));
    fields.insert(fields.end(), std::make_move_iterator(copied->fields.begin()),
                  std::make_move_iterator(copied->fields.end()));
    merged.layer_files = std::move(copied->layer_files);
    // The appended document is no longer needed.
    InputDoc dropped = std::move(docs[i]);
  }
  if (auto added = corvel::pdf::add_form_fields(merged.doc, std::move(fields)); !added) {
    return in_merged(std::move(added).error());
  }
  auto root = merged_tree(merged.doc, *first, std::move(pages));
  if (!root) return in_merged(std::move(root).error());
  if (auto installed = corvel::pdf::install_page_tree(std::move(*root), merged.doc, {});
      !installed) {
    return in_merged(std::move(installed).error());
  }
  if (labelled) {
    if (auto installed = std::move(labels).install(merged.doc); !installed) {
      return in_merged(std::move(installed).error());
    }
  }
  number_manifest(merged.manifest);
  return merged;
}

}  // namespace ops
