#pragma once
// The Shuffle step: rebuilds a document's page list from a page-range text
// (pages reordered, repeated, left out, turned by quarter turns, blanks put
// between them) and its manifest in the same order. Other steps use it to
// put pages in an order of their own.

#include <string_view>

#include "cos/objects/object.h"
#include "documents/input_doc.h"
#include "errors/result.h"

namespace ops {

// The pages the range names, in its order, under a new page tree, with
// their inherited attributes made explicit; pages named twice share their
// content and resources. A page keeps its own object at its first place
// (a later place and a blank take new ones) and a page left out becomes a
// null object, so links, bookmarks, named destinations, /OpenAction and
// the structure tree still name the pages they named, or no page; each
// annotation's /P names the first page that holds it, and every page shows
// the label it showed (a blank an empty one). A page entry's quarter turns
// are added to the page's /Rotate (kept in 0 ... 359), its manifest entry
// copied with the new page number and MediaBox. A blank is a page of the
// first page's MediaBox with one cut block over the first page's TrimBox
// (else visible box), and that MediaBox in its manifest entry. A range that
// names nothing gives one blank page. Errors: "encrypted", "Found no pages
// in document", the range error, and "No manifest for page i" for a page
// without a manifest entry.
corvel::Result<InputDoc> shuffle_pages(InputDoc input, std::string_view range);

// /Type /Page, /MediaBox `media_box` and empty /Resources; nothing else.
corvel::cos::Dictionary blank_page_like(corvel::cos::Object media_box);

}  // namespace ops
