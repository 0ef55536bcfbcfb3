#pragma once
// The manifest file of an impose command: what it may be written over, and
// its writing.

#include <filesystem>
#include <span>

#include "errors/result.h"
#include "manifest/manifest.h"
#include "system/kept_files.h"

namespace cli {

// Checked before anything of the command is written, so that a manifest
// that cannot be written refuses the command rather than fail after its
// outputs (the clash with another file of the command is checked by name
// before): `path` names a file, not a folder ("", "x/"); it is a regular
// file or nothing (writable_target), neither
// a PDF nor a JDF file (refuse_replacing_document), and its folder is one
// the program may write in.
corvel::Result<void> check_manifest_target(const std::filesystem::path& path);

// The manifest replaces a file of its name, an earlier run's manifest or
// any other, but never a PDF or JDF file (told by its content, file_kind.h):
// that would lose an output, and its JDF file would then describe a JSON
// file. A file that cannot be read to tell is not replaced either. `file`
// is the file `path` names (the target of a link); the refusal names `path`.
corvel::Result<void> refuse_replacing_document(const std::filesystem::path& path,
                                               const std::filesystem::path& file);

// Writes `manifest` as JSON to `path` through a file beside it that is
// renamed over `path` once complete: a failed write leaves no partial file.
// A path that is the same file as one of `keep` (the command's inputs,
// second files and outputs), or a PDF or JDF file, is refused and left
// untouched.
corvel::Result<void> write_manifest_file(const std::filesystem::path& path,
                                         const ops::Manifest& manifest, const KeptFiles& keep);

}  // namespace cli
