#include "cos/filters/ascii85_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvel::cos {
namespace {

constexpr std::size_t kInputPiece = 4096;
constexpr std::size_t kOutputPiece = 65536;

// The six whitespace bytes of PDF syntax.
bool is_whitespace(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0a || c == 0x0c || c == 0x0d || c == 0x20;
}

// The byte as the character it stands for in Latin-1, written as UTF-8, so
// that any byte shows as one readable character in the message.
std::string byte_as_char(unsigned char b) {
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  std::string s;
  s += static_cast<char>(0xc0 | (b >> 6));
  s += static_cast<char>(0x80 | (b & 0x3f));
  return s;
}

Error invalid_character(unsigned char b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = {kDigits[b >> 4], kDigits[b & 0xf]};
  return Error::io(ErrorKind::InvalidInput,
                   "Invalid character in ASCII85 stream: " + byte_as_char(b) + " (0x" + hex + ")");
}

}  // namespace

Ascii85Filter::Ascii85Filter(ByteSource& inner) : input_(inner, kInputPiece) {}

// A short final group stands for its bytes padded with "u" (84), of which
// only n - 1 bytes are real; a lone character carries no byte.
void Ascii85Filter::flush_group() {
  const std::size_t n = group_len_;
  group_len_ = 0;
  if (n < 2) return;
  std::uint32_t value = 0;  // wraps modulo 2^32 on out-of-range groups
  for (std::size_t i = 0; i < 5; ++i) value = value * 85 + (i < n ? group_[i] - 33u : 84u);
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out_.insert(out_.end(), bytes, bytes + (n == 5 ? 4 : n - 1));
}

Result<void> Ascii85Filter::decode_until(std::size_t want) {
  bool tilde = false;
  while (!tilde && out_.size() - out_pos_ < want) {
    Result<bool> more = input_.refill();
    if (!more) return std::move(more).error();
    if (!*more) break;
    // The bytes read ahead are decoded in place and taken as one run.
    const std::string_view pending = input_.pending();
    std::size_t used = 0;
    while (used < pending.size() && out_.size() - out_pos_ < want) {
      const auto c = static_cast<unsigned char>(pending[used++]);
      if (c == '~') {
        tilde = true;
        break;
      }
      if (c == 'z') {
        out_.insert(out_.end(), 4, '\0');
      } else if (c < '!' || c > 'u') {
        if (!is_whitespace(c)) return invalid_character(c);
      } else {
        group_[group_len_++] = c;
        if (group_len_ == 5) flush_group();
      }
    }
    input_.take(used);
  }
  // The loop only stops short of `want` at the end of the text.
  if (out_.size() - out_pos_ < want) {
    finished_ = true;
    flush_group();
  }
  return ok();
}

Result<std::size_t> Ascii85Filter::read(std::span<char> buf) {
  std::size_t given = 0;
  while (given < buf.size()) {
    if (out_pos_ == out_.size()) {
      out_.clear();
      out_pos_ = 0;
      if (finished_) break;
      auto r = decode_until(std::min(buf.size() - given, kOutputPiece));
      if (!r) return std::move(r).error();
      if (out_.empty()) break;
    }
    const std::size_t n = std::min(buf.size() - given, out_.size() - out_pos_);
    std::memcpy(buf.data() + given, out_.data() + out_pos_, n);
    out_pos_ += n;
    given += n;
  }
  return given;
}

}  // namespace corvel::cos
