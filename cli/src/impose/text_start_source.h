#pragma once
// A byte source that passes another's bytes through and notes how the text
// begins, so that a failed reading of the steps can say what the reader's
// message alone does not: that the file begins with a byte order mark, or
// that its first value is a list.

#include <cstddef>

#include "bytes/byte_io.h"

namespace cli {

class TextStartSource final : public corvel::ByteSource {
 public:
  explicit TextStartSource(corvel::ByteSource& inner) : inner_(inner) {}

  corvel::Result<std::size_t> read(std::span<char> buf) override;

  // Whether the bytes read so far begin with the UTF-8 byte order mark.
  bool begins_with_byte_order_mark() const;
  // Whether the first byte read that is not JSON white space is "[".
  bool first_value_is_list() const { return first_value_byte_ == '['; }

 private:
  void note(std::span<const char> bytes);

  corvel::ByteSource& inner_;
  char head_[3] = {};
  std::size_t head_size_ = 0;
  char first_value_byte_ = 0;  // 0 until a byte other than white space is read
};

}  // namespace cli
