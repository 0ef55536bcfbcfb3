#pragma once
// Finding where a stream's data end when its /Length cannot be read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/objects/object.h"
#include "result.h"
#include "seekable.h"

namespace corvel::cos {

// The length of the data that start at `data_start` and end before the next
// "endstream" (and the end of line before it), or none when the keyword does
// not follow anywhere. Leaves the reader's position anywhere.
Result<std::optional<std::uint64_t>> find_endstream(SeekableSource& reader,
                                                    std::uint64_t data_start);

// The length of `stream`'s data to read: its `declared` /Length, unless that
// could not be read (kNoLength) and the data lie in `reader`'s file; then the
// data run to the "endstream" keyword, with a warning under `log_target`,
// or, without one, to the end of the file.
Result<std::uint64_t> usable_length(const Stream& stream, std::uint64_t declared,
                                    SeekableSource& reader, std::string_view log_target);

}  // namespace corvel::cos
