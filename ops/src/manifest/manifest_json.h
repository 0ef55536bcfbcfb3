#pragma once
// The manifest file's text: one JSON object in a fixed member order, two
// blanks of indentation, every element on its own line, coordinates and
// sizes as 32-bit floats, and no line feed after the closing brace.

#include "bytes/byte_io.h"
#include "errors/result.h"
#include "manifest/manifest.h"

namespace ops {

// Writes the manifest to `sink` piece by piece (a page at a time), so a
// manifest of many pages never sits in memory as one text. Stops at the
// first write error and returns it.
corvel::Result<void> write_manifest_json(const Manifest& manifest, corvel::ByteSink& sink);

}  // namespace ops
