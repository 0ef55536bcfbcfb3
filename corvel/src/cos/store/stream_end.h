#pragma once
// Finding where a stream's data end when its /Length cannot be read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/objects/object.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

// What may follow a stream's data up to the end of "endstream": blanks
// (the end of line that ends the data among them), then the keyword.
inline constexpr std::size_t kEndstreamTail = 32 + 9;

// Whether `after`, the bytes that follow a stream's data, read blanks and
// then "endstream".
bool starts_with_endstream(std::string_view after);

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

// The length of `stream`'s data to read, the one measure of reading and
// saving alike. Data in memory, or starting past the end of `reader`'s
// file, keep their `declared` /Length. In the file, a /Length that cannot
// be read (kNoLength) or whose data are not followed by "endstream" (one
// that runs past the end of the file, or a negative one read as 0) is
// replaced by the length up to "endstream", with a warning under
// `log_target`. Where no "endstream" comes before the stream's object ends
// (endobj), or none comes at all, a /Length that fits before that end is
// kept, with a warning all the same; without the keyword anywhere and no
// such /Length, the data run to the end of the file.
Result<std::uint64_t> usable_length(const Stream& stream, std::uint64_t declared,
                                    SeekableSource& reader, std::string_view log_target);

}  // namespace corvel::cos
