#pragma once
// The small documents the page-model tests build their fixtures as: objects
// written with a PdfBuilder, then a classic table and a trailer, opened.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/pdf_builder.h"

namespace corvel::cos::testing {

// Ends the file `b` with a table and a trailer of /Size (one past the
// highest object written) and `entries`, and opens it. A file that does not
// open fails the test and gives an empty document.
inline Document opened(PdfBuilder& b, std::string_view entries = "/Root 1 0 R") {
  const std::uint64_t xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(b.object_count()) + " " + std::string(entries) + " >>",
            xref);
  Result<Document> doc = b.open();
  if (!doc) {
    ADD_FAILURE() << doc.error().render();
    return Document::new_document(1, 4);
  }
  return std::move(*doc);
}

}  // namespace corvel::cos::testing
