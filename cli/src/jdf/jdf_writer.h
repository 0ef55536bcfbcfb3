#pragma once
// The JDF cutting file: a JDF 1.2 job ticket of type "Cutting" that tells
// cutting equipment where the blocks to be cut lie on every front face of
// one output file. Back faces only advance the sheet count.

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "jdf/xml_writer.h"
#include "manifest/manifest.h"

namespace cli {

// The namespace of the JDF schema; JDF keeps it for every 1.x version.
inline constexpr std::string_view kJdfNamespace = "http://www.CIP4.org/JDFSchema_1_1";

// Writes the whole document for the output at `file_path` with its `pages`
// through `xml` (and finishes it). `timestamp` is the local time as
// "%Y-%m-%dT%H:%M:%S"; `version` the program's. Numbers are written in the
// number form of page content, negative zero as "0". A media box or cut block
// holding a number that is not finite is refused: it would tell the cutter
// nothing it could use.
corvel::Result<void> write_jdf(std::string_view file_path, std::span<const ops::ManifestPage> pages,
                               std::string_view timestamp, std::string_view version,
                               XmlWriter& xml);

// Writes the JDF file of one output as the new file `path` ("<output>.jdf")
// through a file beside it that takes the name `path` once complete. A file
// of that name, also one made while it is written, is never replaced: the
// JDF file is refused instead (create_new_file). A failure of the document
// itself carries the context "writing JDF".
corvel::Result<void> write_jdf_file(const std::filesystem::path& path, const ops::OutFile& out,
                                    std::string_view timestamp, std::string_view version);

}  // namespace cli
