#pragma once
// Telling a PDF file and a JDF file by their content, not by their name, as
// their readers do: the manifest may replace a file of its name, but never
// a document a print shop would lose with it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "errors/result.h"

namespace cli {

enum class FileKind : std::uint8_t { Manifest, Pdf, Jdf, Other };

// The part of an XML file read for its root element: the declaration,
// comments and a document type in front of it take a few hundred bytes in
// the files cutting workflows write; a root element further in is not
// looked for.
inline constexpr std::size_t kXmlPrologReach = 64 * 1024;

// The kind of a file whose first bytes are `head`: Manifest when it is a
// JSON object whose first key is "tavelkinManifestVersion", as every
// manifest starts (its error texts may quote anything, a "%PDF-" too);
// else Pdf when it has a header where the program's own reader finds one
// (cos::find_pdf_header: a PDF file may start with a few hundred bytes of
// something else, a mail header, a printer's job line); Jdf
// when it is XML (UTF-8, with or without a byte order mark, or UTF-16 with
// one) whose root element is named JDF, with or without a namespace prefix,
// after any declaration, comments, processing instructions and document
// type; Other for anything else.
FileKind file_kind(std::string_view head);

// The kind of the file `path` names (links followed), from its first
// kXmlPrologReach bytes; Other when nothing has that name (or a folder on
// the way is none). A file that cannot be read gives the system's error.
corvel::Result<FileKind> read_file_kind(const std::filesystem::path& path);

}  // namespace cli
