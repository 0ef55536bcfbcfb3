#pragma once
// ASCIIHexDecode: pairs of hexadecimal digits as a byte source over the
// stream's raw bytes. Whitespace is skipped, ">" ends the data, an odd final
// digit stands for its high half, and any other byte is warned about and
// skipped.

#include <span>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/read_ahead.h"
#include "errors/result.h"

namespace corvel::cos {

class AsciiHexFilter final : public ByteSource {
 public:
  // `inner` must outlive the filter.
  explicit AsciiHexFilter(ByteSource& inner);

  Result<std::size_t> read(std::span<char> buf) override;

 private:
  // The value of the next digit, or -1 at ">" or the end of the input.
  Result<int> next_digit();

  // Raw bytes read ahead of the decoder; a read ends at ">" and the next one
  // goes on after it, so nothing else is carried between reads.
  ReadAhead input_;
};

}  // namespace corvel::cos
