#pragma once
// The file routines of saving: the temporary sibling that a file is rebuilt in
// when it cannot be written in place, the byte copy of a source into a new
// file, the rename over the old file, and the clean-up that keeps a failed
// save from leaving a half-written file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"

namespace corvel {

// Given a length, a random text of that many characters over a-z and 0-9.
// The caller owns the generator; saving only asks it for names.
using RandomName = std::function<std::string(std::size_t)>;

// Length of the random part of a temporary file name.
inline constexpr std::size_t kTempNameLength = 10;
// One copy buffer of this size serves the whole copy of a source.
inline constexpr std::size_t kCopyChunk = 65536;

// report.pdf -> report-<10 random characters>.pdf, in the same folder.
std::filesystem::path temp_sibling_path(const std::filesystem::path& path,
                                        const RandomName& random_name);

// Copies exactly `count` bytes; a source that ends early is an
// unexpected-end-of-file error.
Result<void> copy_file_contents(ByteSource& reader, ByteSink& file, std::uint64_t count);

// The error of a failed write. A file opened for reading only refuses writes
// with EBADF on Linux where Windows says "access denied"; both must start the
// in-place save's fallback, so both count as permission denied here.
Error write_error_from_errno(int errnum);

// Writes all of `bytes` to the open file `fd` at `offset`, going on after
// an interrupted or short write.
Result<void> write_at(int fd, std::string_view bytes, std::uint64_t offset);

// Renames `from` over `to`, replacing the file there.
Result<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes what a failed save left; a failure to remove is only logged, since
// the save's own error is the one worth reporting.
void remove_partial_file(const std::filesystem::path& path);

}  // namespace corvel
