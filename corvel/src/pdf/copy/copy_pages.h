#pragma once
// Copying a list of source pages, with repeats and gaps, into another
// document: every page is flattened (inherited attributes onto the page,
// no /Parent), copied with everything it uses (shared resources once), and
// references between copied pages (links, annotations' /P) point at the
// copies, while references to pages not copied read as null. Links and
// GoTo actions that name their page by a named destination or by number
// are pinned to the page first (PinnedDestinationResolver), so that they
// lead where they led in the source, never to a page of the destination. A widget that
// its field names in /Kids alone is copied with /Parent naming the field,
// so that the field comes along with it.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/annotations/field_ties.h"
#include "pdf/copy/page_progress.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// The page's own dictionary with /CropBox, /MediaBox, /Resources and
// /Rotate taken from the nearest ancestor where the page lacks them (or its
// own gives way to them: gives_way), and without /Parent. An empty stack
// is an invalid-data error.
Result<cos::Dictionary> flatten_page_entry(const cos::Resolver& resolver,
                                           const AncestorStack& ancestors);

// One copied page: its dictionary, rewritten for the destination but not
// stored, and the number reserved for it, under which references from
// other copied pages already name it.
struct CopiedPage {
  cos::Id id;
  cos::Dictionary dictionary;
};

// One element per entry of `page_list`: none for a negative entry (a gap),
// else a copy of that source page (0-based). A page listed several times is
// copied once; later occurrences are copies of its dictionary that share
// every object. Every listed index must be below the source's page count
// (invalid input otherwise); a page the walk does not find (a /Count that
// lies) is the invalid-data error "page k not found in page tree".
// `page_ids` are the source's page references in page order; `ties` are
// the source's (FieldTies::read), read here when none are given: a caller
// that copies from one source many times reads them once.
Result<std::vector<std::optional<CopiedPage>>> copy_pages_as_list(
    cos::Document& destination, cos::Document& source, const std::vector<cos::Id>& page_ids,
    const std::vector<std::int64_t>& page_list, const PageProgress& progress,
    const FieldTies* ties = nullptr);

// Copies into a destination whose page-tree root has one /Kids element per
// list entry (as new_document makes it): each copied page is stored, with
// /Parent the root, in place of its element. A blank page that only holds
// the place is replaced under its own number; gaps and elements beyond the
// list stay as they are, list entries beyond /Kids are not copied. A root
// whose /Kids is not an array is an invalid-data error. /Count is kept.
Result<void> copy_pages(cos::Document& destination, cos::Document& source,
                        const std::vector<cos::Id>& page_ids,
                        const std::vector<std::int64_t>& page_list, const PageProgress& progress,
                        const FieldTies* ties = nullptr);

}  // namespace corvel::pdf
