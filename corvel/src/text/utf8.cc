/*
 * Decodes and encodes UTF-8 one character at a time. The two whole-text readers loop over the
 * decoder and differ in how far they move past a fault: one by the decoder's lossy length, the
 * other by a single byte. Both lengths are at least 1, so the loops always end.
 */
#include "text/utf8.h"

namespace corvel {

Utf8Char read_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return Utf8Char{lead, 1, 1, Utf8Fault::None};
  std::size_t length = 0;
  char32_t code = 0;
  // The second byte's range rules out overlong forms (after E0 and F0),
  // surrogates (after ED) and values above U+10FFFF (after F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Utf8Char{kReplacementCharacter, 1, 1, Utf8Fault::BadLead};
  }
  // Starts as U+FFFD with both lengths 1, so the early returns below only set the length and the
  // fault.
  Utf8Char out;
  bool in_range = true;
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) {
      out.length = k;
      out.fault = Utf8Fault::Truncated;
      return out;
    }
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if ((byte & 0xC0) != 0x80) {
      out.length = k;
      out.fault = Utf8Fault::NotContinuation;
      return out;
    }
    in_range = in_range && byte >= low && byte <= high;
    // Stops counting at the first byte out of range: ED A0 80 ends with length 3 but lossy_length
    // 1, while E2 82 followed by 'A' has 2 for both.
    if (in_range) ++out.lossy_length;
    // Only the second byte has a narrowed range; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (byte & 0x3Fu);
  }
  out.length = length;
  if (!in_range) {
    out.fault = Utf8Fault::BadValue;
    return out;
  }
  out.code = code;
  return out;
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = read_utf8(bytes, i);
    // No fault check is needed, since the code is already U+FFFD for a faulty sequence.
    append_utf8(c.code, out);
    i += c.lossy_length;
  }
  return out;
}

std::string utf8_display(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = read_utf8(bytes, i);
    if (c.fault != Utf8Fault::None) {
      append_utf8(kReplacementCharacter, out);
      // One byte, not the lossy length: a cut-off E2 82 gives two U+FFFD here and one in
      // utf8_lossy.
      ++i;
      continue;
    }
    out.append(bytes, i, c.length);
    i += c.length;
  }
  return out;
}

}  // namespace corvel
