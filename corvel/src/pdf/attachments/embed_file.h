#pragma once
// File attachments: a file's bytes go into a compressed embedded-file
// stream, a /Filespec dictionary refers to it, and that dictionary enters
// the document's /EmbeddedFiles name tree under the file's name, where PDF
// readers list attachments.

#include <string_view>

#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// Attaches `data` as the file `file_name` (UTF-8). An attachment of the same
// name is replaced. /F carries the name in PDFDocEncoding ("_" for missing
// characters), /UF and the tree key carry it as a text string. Changes the
// document in memory; saving is the caller's business.
Result<void> embed_file(cos::Document& doc, std::string_view file_name, std::string_view data);

}  // namespace corvel::pdf
