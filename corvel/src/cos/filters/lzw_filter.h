#pragma once
// LZWDecode: variable-width LZW codes (9 to 12 bits, most significant bit
// first, clear code 256, end-of-data code 257) as a byte source over the
// stream's raw bytes. With early change the code width grows one code before
// the table needs it, as most writers do; /EarlyChange 0 turns that off.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/read_ahead.h"
#include "errors/result.h"

namespace corvel::cos {

class LzwFilter final : public ByteSource {
 public:
  // `inner` must outlive the filter.
  LzwFilter(ByteSource& inner, bool early_change);

  Result<std::size_t> read(std::span<char> buf) override;

 private:
  static constexpr std::size_t kTableSize = 4096;  // codes of up to 12 bits

  void reset_table();
  // Decodes codes into the pending buffer until it holds `want` bytes or the
  // data ends.
  Result<void> decode_until(std::size_t want);
  // False for a code the table cannot hold yet.
  bool emit(unsigned code);
  void append_string(unsigned code);

  ReadAhead input_;
  unsigned early_;  // 1 with early change, else 0
  std::uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
  unsigned width_ = 9;
  unsigned next_code_ = 258;
  int prev_ = -1;  // the previous code since the last clear, -1 for none
  bool ended_ = false;
  std::array<std::uint16_t, kTableSize> prefix_{};
  std::array<std::uint16_t, kTableSize> length_{};
  std::array<unsigned char, kTableSize> suffix_{};
  std::array<unsigned char, kTableSize> first_{};
  std::vector<char> out_;  // decoded bytes [out_pos_, out_len_) not yet handed out
  std::size_t out_pos_ = 0;
  std::size_t out_len_ = 0;
};

}  // namespace corvel::cos
