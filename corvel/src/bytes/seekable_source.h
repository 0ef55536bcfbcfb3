#pragma once
// A byte source that can also move its position: what the backward search
// for "startxref" and the document's source reader need beyond plain reads.

#include <cstdint>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel {

enum class SeekFrom : std::uint8_t { Start, End, Current };

class SeekableSource : public ByteSource {
 public:
  // Moves the position; the result is the new position from the start.
  virtual Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) = 0;
};

}  // namespace corvel
