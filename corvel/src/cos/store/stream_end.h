#pragma once
// Finding where a stream's data end when its /Length cannot be read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "result.h"
#include "seekable.h"

namespace corvel::cos {

// The length of the data that start at `data_start` and end before the next
// "endstream" (and the end of line before it), or none when the keyword does
// not follow anywhere. A non-empty `stop` keyword found first ends the data
// the same way: bytes after it belong to something else. Leaves the reader's
// position anywhere.
Result<std::optional<std::uint64_t>> find_endstream(SeekableSource& reader,
                                                    std::uint64_t data_start,
                                                    std::string_view stop = {});

// Whether "endstream" follows `data_end`, after blanks (the end of line that
// ends the data among them): data of a /Length that holds. False where the
// file ends first. Leaves the reader's position anywhere.
Result<bool> is_followed_by_endstream(SeekableSource& reader, std::uint64_t data_end);

}  // namespace corvel::cos
