#pragma once
// Writing a plain file that does not exist yet (a file a command makes
// beside its outputs, or the sibling a file is replaced from): the file is
// created exclusively, so nothing already at that name is ever written
// through or over, and the contents go through one buffer, so the file sees
// few large writes.

#include <filesystem>
#include <functional>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel {

// Writes a file's contents into the sink it is given.
using WriteContents = std::function<Result<void>(ByteSink&)>;

// Writes what `write` produces into the open, empty file `fd` from its
// start, through the same buffer as write_new_file. The file stays open
// for the caller, who still learns of a delayed write error only when it
// closes it.
Result<void> write_into(int fd, const WriteContents& write);

// Creates `path` (refused when anything, a dangling link too, has that
// name) and writes what `write` produces. Returns the first failure of the
// writing or of the file; a partial file stays for the caller to remove.
Result<void> write_new_file(const std::filesystem::path& path, const WriteContents& write);

}  // namespace corvel
