#pragma once
// Writing the files a command makes beside its outputs (the manifest, the JDF
// cutting files): the bytes go into a new file beside the target, which is
// renamed over the target only once complete, so a failed write leaves the
// old file (or none) and never a partial one.

#include <filesystem>
#include <functional>
#include <span>

#include "byte_io.h"
#include "result.h"

namespace cli {

// The error "Not writing T: it is the same file as K" when `target` is the
// same file as one of `keep`; nothing when it is none of them.
corvel::Result<void> refuse_kept_file(const std::filesystem::path& target,
                                      std::span<const std::filesystem::path> keep);

using WriteContents = std::function<corvel::Result<void>(corvel::ByteSink&)>;

// Writes what `write` produces to `target`, replacing a file there. A target
// that is the same file as one of `keep` (the command's inputs, second files
// and outputs) is refused before anything is written, and left untouched.
corvel::Result<void> replace_file(const std::filesystem::path& target,
                                  std::span<const std::filesystem::path> keep,
                                  const WriteContents& write);

}  // namespace cli
