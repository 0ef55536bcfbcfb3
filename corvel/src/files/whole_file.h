#pragma once
// Reading a whole file into memory (an image input, a sticker raster): only
// a regular file is read, never more than a bound, and every failure of the
// system is an error that names it, never an exception.

#include <cstdint>
#include <filesystem>
#include <string>

#include "errors/result.h"

namespace corvel {

// An image is read whole before it is decoded; a file this large is no
// photograph, scan or sticker raster a print job uses, and reading it would
// only exhaust memory.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{1} << 30;

// The bytes of `path`, which must be a regular file (require_regular_file's
// errors). Refused when it holds more than `max_bytes` (given in whole
// MiB), or yields more bytes than its size says: a file still being
// written, or one of the system's files that have no size (/proc/self/
// pagemap) and may yield without end. A read the system refuses
// (/proc/self/mem) gives the system's error.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace corvel
