#include "cos/filters/lzw_filter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace corvel::cos {
namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstFreeCode = 258;
constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 12;
// Compressed bytes are pulled from the inner source in pieces of this size;
// the pending output never holds more than one piece of decoded bytes plus
// one code's string.
constexpr std::size_t kLzwInputPiece = 4096;
constexpr std::size_t kLzwOutputPiece = 65536;

}  // namespace

LzwFilter::LzwFilter(ByteSource& inner, bool early_change)
    : input_(inner, kLzwInputPiece), early_(early_change ? 1 : 0) {
  // One piece of output plus the longest string one code can add.
  out_.resize(kLzwOutputPiece + kTableSize);
  for (unsigned c = 0; c < 256; ++c) {
    suffix_[c] = static_cast<unsigned char>(c);
    first_[c] = static_cast<unsigned char>(c);
    length_[c] = 1;
  }
  reset_table();
}

void LzwFilter::reset_table() {
  width_ = kMinWidth;
  next_code_ = kFirstFreeCode;
  prev_ = -1;
}

void LzwFilter::append_string(unsigned code) {
  const std::size_t len = length_[code];
  char* const start = out_.data() + out_len_;
  if (len == 1) {
    *start = static_cast<char>(suffix_[code]);
    ++out_len_;
    return;
  }
  char* p = start + len;
  for (;;) {
    *--p = static_cast<char>(suffix_[code]);
    if (p == start) break;
    code = prefix_[code];
  }
  out_len_ += len;
}

bool LzwFilter::emit(unsigned code) {
  const bool known = code < next_code_;
  // The one unknown code a valid stream can hold is the one about to be
  // defined (the "KwKwK" case), and only after a previous code.
  if (!known && (code != next_code_ || prev_ < 0)) return false;
  if (prev_ >= 0 && next_code_ < kTableSize) {
    const unsigned prev = static_cast<unsigned>(prev_);
    const unsigned fresh = next_code_++;
    prefix_[fresh] = static_cast<std::uint16_t>(prev);
    suffix_[fresh] = known ? first_[code] : first_[prev];
    first_[fresh] = first_[prev];
    length_[fresh] = static_cast<std::uint16_t>(length_[prev] + 1);
    if (next_code_ + early_ >= (1u << width_) && width_ < kMaxWidth) ++width_;
  }
  append_string(code);
  prev_ = static_cast<int>(code);
  return true;
}

Result<void> LzwFilter::decode_until(std::size_t want) {
  while (out_len_ - out_pos_ < want && !ended_) {
    while (bit_count_ < width_) {
      Result<int> byte = input_.next_byte();
      if (!byte) return std::move(byte).error();
      // Data without an end-of-data code simply ends with its bytes.
      if (*byte == ReadAhead::kEnd) {
        ended_ = true;
        return ok();
      }
      bits_ = (bits_ << 8) | static_cast<unsigned>(*byte);
      bit_count_ += 8;
    }
    bit_count_ -= width_;
    const unsigned code = static_cast<unsigned>(bits_ >> bit_count_) & ((1u << width_) - 1);
    if (code == kClearCode) {
      reset_table();
    } else if (code == kEndCode) {
      // Bytes after the end code (often a line feed) are not data; reading
      // on would decode them as codes.
      ended_ = true;
    } else if (!emit(code)) {
      return Error::io(ErrorKind::InvalidData, "invalid LZW code " + std::to_string(code) +
                                                   " (next free code " +
                                                   std::to_string(next_code_) + ")");
    }
  }
  return ok();
}

Result<std::size_t> LzwFilter::read(std::span<char> buf) {
  std::size_t given = 0;
  while (given < buf.size()) {
    if (out_pos_ == out_len_) {
      out_len_ = out_pos_ = 0;
      if (ended_) break;
      auto r = decode_until(std::min(buf.size() - given, kLzwOutputPiece));
      if (!r) return std::move(r).error();
      if (out_len_ == 0) break;
    }
    const std::size_t n = std::min(buf.size() - given, out_len_ - out_pos_);
    std::memcpy(buf.data() + given, out_.data() + out_pos_, n);
    out_pos_ += n;
    given += n;
  }
  return given;
}

}  // namespace corvel::cos
