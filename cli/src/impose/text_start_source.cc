/*
 * Forwards each read to the inner source and records the first three bytes and the first byte that
 * is not white space, which the two queries answer from.
 */
#include "impose/text_start_source.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

corvel::Result<std::size_t> TextStartSource::read(std::span<char> buf) {
  corvel::Result<std::size_t> n = inner_.read(buf);
  if (n) note(buf.first(*n));
  return n;
}

void TextStartSource::note(std::span<const char> bytes) {
  // The mark may be split over reads: after a read of 1 byte, the next adds at most 2.
  const std::size_t take = std::min(sizeof head_ - head_size_, bytes.size());
  std::memcpy(head_ + head_size_, bytes.data(), take);
  head_size_ += take;
  if (first_value_byte_ != 0) return;
  auto found = std::find_if_not(bytes.begin(), bytes.end(), is_json_white_space);
  if (found != bytes.end()) first_value_byte_ = *found;
}

bool TextStartSource::begins_with_byte_order_mark() const {
  // A text shorter than three bytes never matches.
  return head_size_ == sizeof head_ && std::memcmp(head_, kByteOrderMark, sizeof head_) == 0;
}

}  // namespace cli
