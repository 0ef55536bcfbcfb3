/*
 * Copies a path into message text piece by piece: the front of the remaining bytes is either one
 * valid UTF-8 sequence, kept unchanged, or one bad byte, replaced. Each round removes at least one
 * byte, so the loop ends.
 */
#include "display_path.h"

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the front of `s`, 0 if invalid.
std::size_t valid_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  // Reads the first byte unchecked, so the text must not be empty; the caller's loop sees to that.
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string display_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  while (!path.empty()) {
    std::size_t n = valid_sequence_length(path);
    if (n == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a valid character right after it survives. A trailing
      // "\xE2\x82" therefore becomes two replacement characters.
      n = 1;
    } else {
      out += path.substr(0, n);
    }
    path.remove_prefix(n);
  }
  return out;
}

}  // namespace cli
