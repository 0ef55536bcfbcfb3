/*
 * Turns hexadecimal text into bytes. read() has a fast path that decodes runs of adjacent digit
 * pairs straight from the read-ahead buffer; whatever interrupts a run goes through next_digit(),
 * which steps over blanks and stray bytes and reports the end.
 */
#include "cos/filters/hex_filter.h"

#include <string>

#include "lexing/char_class.h"
#include "logging/log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kHexTarget = "corvel::cos::hexfilter";
constexpr std::size_t kHexInputPiece = 4096;
constexpr int kEnd = -1;

}  // namespace

AsciiHexFilter::AsciiHexFilter(ByteSource& inner) : input_(inner, kHexInputPiece) {}

Result<int> AsciiHexFilter::next_digit() {
  for (;;) {
    Result<int> byte = input_.next_byte();
    if (!byte) return std::move(byte).error();
    if (*byte == ReadAhead::kEnd) return kEnd;
    const auto c = static_cast<unsigned char>(*byte);
    const int v = hex_value(c);
    if (v >= 0) return v;
    if (c == '>') return kEnd;
    if (!is_whitespace(c)) {
      logging::warn(kHexTarget,
                    "Bad character found in ASCIIHexDecode stream: " + std::to_string(c));
    }
  }
}

Result<std::size_t> AsciiHexFilter::read(std::span<char> buf) {
  std::size_t given = 0;
  while (given < buf.size()) {
    // Clean data is pairs of digits: decode a run of those straight from
    // the bytes read ahead, then take the run at once.
    const std::string_view pending = input_.pending();
    std::size_t used = 0;
    while (given < buf.size() && pending.size() - used >= 2) {
      const int h = hex_value(static_cast<unsigned char>(pending[used]));
      const int l = hex_value(static_cast<unsigned char>(pending[used + 1]));
      // A non-digit has a negative value, so the OR is negative if either one is. The pair stays
      // unconsumed for next_digit() to sort out.
      if ((h | l) < 0) break;
      buf[given++] = static_cast<char>((h << 4) | l);
      used += 2;
    }
    input_.take(used);
    if (used > 0) continue;
    auto high = next_digit();
    if (!high) return std::move(high).error();
    if (*high == kEnd) break;
    auto low = next_digit();
    if (!low) return std::move(low).error();
    if (*low == kEnd) {
      // A lone last digit is the high half with a zero low half: "7>" gives 0x70.
      buf[given++] = static_cast<char>(*high << 4);
      break;
    }
    buf[given++] = static_cast<char>((*high << 4) | *low);
  }
  return given;
}

}  // namespace corvel::cos
