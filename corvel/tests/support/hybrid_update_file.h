#pragma once
// A one-page file with a hybrid update: a first section (a classic table)
// whose page tree is 200 x 300 and whose page shows "Old", then an update
// whose classic table lists the new content (object 4, "New"), an object
// stream and the cross-reference stream that its trailer's /XRefStm names.
// That stream puts the page tree (object 2, now 200 x 350) into the object
// stream, and its own /Prev names the first table, as the update's does.

#include <string>

#include "support/pdf_builder.h"

namespace corvel::cos::testing {

inline std::string hybrid_update_file() {
  PdfBuilder b("%PDF-1.5\n");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 << /Type "
           "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  b.stream(4, "", "BT /F1 24 Tf 20 20 Td (Old) Tj ET");
  const auto first = b.xref_table();
  b.trailer("<< /Size 5 /Root 1 0 R >>", first);

  b.stream(4, "", "BT /F1 24 Tf 20 20 Td (New) Tj ET");
  const std::string head = "2 0 ";
  b.stream(5, "/Type /ObjStm /N 1 /First " + std::to_string(head.size()),
           head + "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 350] >>");
  const auto stm = b.stream(6, "/Type /XRef /W [1 4 2] /Index [2 1] /Size 7 /Prev " +
                                   std::to_string(first),
                            PdfBuilder::row(2, 5, 0));
  const auto update = b.size();
  b.raw("xref\n4 3\n" + b.line(4) + b.line(5) + b.line(6));
  b.trailer("<< /Size 7 /Root 1 0 R /Prev " + std::to_string(first) + " /XRefStm " +
                std::to_string(stm) + " >>",
            update);
  return b.data();
}

}  // namespace corvel::cos::testing
