#include "selection/range_scanner.h"

#include <limits>

#include "text/utf8.h"

namespace ops {
namespace {

// Unicode white space beyond ASCII, by code point: NEL, no-break space,
// ogham space mark, the spaces U+2000 to U+200A, line and paragraph
// separators, narrow no-break space, medium mathematical space and the
// ideographic space.
bool is_wide_space(std::uint32_t cp) {
  return cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t RangeScanner::space_length(std::size_t at) const {
  const auto lead = static_cast<unsigned char>(text_[at]);
  if (lead == ' ' || (lead >= 0x09 && lead <= 0x0d)) return 1;
  const corvel::Utf8Char c = corvel::read_utf8(text_, at);
  return c.fault == corvel::Utf8Fault::None && is_wide_space(c.code) ? c.length : 0;
}

std::size_t RangeScanner::skip_space(std::size_t at) const {
  while (at < text_.size()) {
    const std::size_t len = space_length(at);
    if (len == 0) break;
    at += len;
  }
  return at;
}

bool RangeScanner::has_word(std::size_t at, std::string_view word) const {
  if (at > text_.size() || text_.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(text_[at + i]) != word[i]) return false;
  }
  return true;
}

std::size_t RangeScanner::skip_digits(std::size_t at) const {
  while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
  return at;
}

std::optional<std::int32_t> read_int32_digits(std::string_view digits) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kMax) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace ops
