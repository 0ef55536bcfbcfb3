#pragma once
// The check made before a document, an image or a sticker file is opened
// for reading: it must be a regular file. A device never ends (/dev/zero),
// a named pipe blocks the opening until a writer comes, and a folder or a
// socket holds no document, so each is refused before it is opened.

#include <filesystem>

#include "errors/result.h"

namespace corvel {

// Succeeds for a regular file or a symbolic link to one. A path that cannot
// be looked up gives the system's error; any other kind of file an error
// that names the path and its kind.
Result<void> require_regular_file(const std::filesystem::path& path);

}  // namespace corvel
