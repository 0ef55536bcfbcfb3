#pragma once
// ASCII85Decode: base-85 text, five characters to four bytes, "z" for four
// zero bytes, "~" for the end, as a byte source over the stream's raw bytes.
// A leading "<~" is not special: "<" is an ordinary data character.

#include <array>
#include <span>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/read_ahead.h"
#include "errors/result.h"

namespace corvel::cos {

class Ascii85Filter final : public ByteSource {
 public:
  // `inner` must outlive the filter.
  explicit Ascii85Filter(ByteSource& inner);

  Result<std::size_t> read(std::span<char> buf) override;

 private:
  // Decodes characters into the pending buffer until it holds `want` bytes
  // or the text ends.
  Result<void> decode_until(std::size_t want);
  void flush_group();

  ReadAhead input_;
  std::array<unsigned char, 5> group_{};
  std::size_t group_len_ = 0;
  bool finished_ = false;
  std::vector<char> out_;  // decoded, not yet handed out
  std::size_t out_pos_ = 0;
};

}  // namespace corvel::cos
