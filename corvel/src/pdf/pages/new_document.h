#pragma once
// New in-memory documents of blank pages, for callers that assemble a
// document page by page.

#include <cstdint>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// /Type /Page with a Letter /MediaBox [0 0 612 792]; nothing is stored.
cos::Dictionary new_blank_page();

// A PDF 1.7 document: 1 0 the information dictionary (/Producer), 2 0 the
// catalog, and for n > 0 3 0 the page-tree root whose /Kids lists the
// blank pages 4 0 R to n+3 0 R, one per slot. n beyond kMaxNewDocumentPages is an
// invalid-input error.
Result<cos::Document> new_document(std::uint64_t n);

}  // namespace corvel::pdf
