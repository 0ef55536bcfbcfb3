#pragma once
// The manifest file of an impose command.

#include <filesystem>
#include <span>

#include "errors/result.h"
#include "manifest/manifest.h"
#include "system/kept_files.h"

namespace cli {

// Writes `manifest` as JSON to `path` through a file beside it that is
// renamed over `path` once complete: a failed write leaves no partial file.
// A path that is the same file as one of `keep` (the command's inputs,
// second files and outputs) is refused and left untouched.
corvel::Result<void> write_manifest_file(const std::filesystem::path& path,
                                         const ops::Manifest& manifest,
                                         const KeptFiles& keep);

}  // namespace cli
