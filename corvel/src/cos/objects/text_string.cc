/*
 * Converts between UTF-8 and the two encodings of PDF text strings. A decode table built at
 * compile time serves both directions: decoding indexes it, encoding searches the parts that
 * differ from Latin-1. Writing tries one byte per character and falls back to UTF-16BE for the
 * whole text; reading chooses by the leading mark.
 */
#include "cos/objects/text_string.h"

#include <array>
#include <cstdint>
#include <vector>

#include "text/utf8.h"

namespace corvel::cos {
namespace {

// Lies above U+10FFFF, the last code point, so it cannot be mistaken for a character.
constexpr char32_t kUndefined = 0xFFFFFFFF;

// Codes 0x18-0x1F and 0x80-0xA0 of PDFDocEncoding; the rest of 0x20-0xFF is
// ASCII and Latin-1 (with 0x7F and 0xAD undefined).
constexpr char32_t kAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by code minus 0x80: entry 31 is the undefined 0x9F and entry 32 is 0xA0, the euro sign.
constexpr char32_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,     0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02,     0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kUndefined, 0x20AC};

constexpr std::array<char32_t, 256> make_decode_table() {
  std::array<char32_t, 256> t{};
  // Every code starts as its own character; the exceptions below overwrite that, so this loop must
  // run first.
  for (char32_t c = 0; c < 256; ++c) t[c] = c;
  t[0x16] = 0x17;  // 0x16 reads as U+0017; U+0016 has no code
  for (std::size_t i = 0; i < 8; ++i) t[0x18 + i] = kAccents[i];
  t[0x7F] = kUndefined;
  for (std::size_t i = 0; i < 33; ++i) t[0x80 + i] = kHigh[i];
  t[0xAD] = kUndefined;
  return t;
}

constexpr std::array<char32_t, 256> kDecode = make_decode_table();

std::vector<char32_t> to_chars32(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = read_utf8(text, i);
    out.push_back(c.code);
    i += c.lossy_length;
  }
  return out;
}

void append_utf16be(char32_t c, std::string& out) {
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  if (c < 0x10000) {
    unit(c);
    return;
  }
  // Characters past U+FFFF become a surrogate pair. U+1F600 leaves 0xF600, whose upper bits give
  // D83D and lower ten bits DE00.
  const std::uint32_t v = c - 0x10000;
  unit(0xD800 | (v >> 10));
  unit(0xDC00 | (v & 0x3FF));
}

std::string decode_utf16be(std::string_view bytes) {
  std::vector<std::uint32_t> units;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[i]);
    // A lone last byte is taken as the high half of a unit whose low half is 0.
    const std::uint32_t lo = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    units.push_back((static_cast<std::uint32_t>(hi) << 8) | lo);
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    // A high surrogate joins only with a low one right after it, and the extra step skips that
    // second unit. Any other surrogate becomes the replacement character.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(kReplacementCharacter, out);
    } else {
      append_utf8(u, out);
    }
  }
  return out;
}

}  // namespace

std::optional<char32_t> pdfdoc_decode_byte(unsigned char byte) {
  const char32_t c = kDecode[byte];
  if (c == kUndefined) return std::nullopt;
  return c;
}

std::optional<unsigned char> pdfdoc_encode_char(char32_t c) {
  // Byte 0x16 decodes to U+0017, so U+0016 has no byte; U+0017 itself is written as 0x17.
  if (c == 0x16) return std::nullopt;
  if (c < 0x18) return static_cast<unsigned char>(c);
  // ASCII and most of Latin-1 map to themselves; only the accents and the
  // typographic characters need the table.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) {
    return static_cast<unsigned char>(c);
  }
  struct Codes {
    std::size_t first, end;
  };
  // The ends are exclusive; 0xA1 as the end keeps the euro sign at 0xA0 in the search. Controls
  // such as U+0018 are not found there and give none.
  for (const Codes codes : {Codes{0x18, 0x20}, Codes{0x80, 0xA1}}) {
    for (std::size_t k = codes.first; k < codes.end; ++k) {
      if (kDecode[k] == c) return static_cast<unsigned char>(k);  // k < 0xA1
    }
  }
  return std::nullopt;
}

std::string pdfdoc_encode_str(std::string_view text, char replacement) {
  std::string out;
  for (char32_t c : to_chars32(text)) {
    const auto b = pdfdoc_encode_char(c);
    out.push_back(b ? static_cast<char>(*b) : replacement);
  }
  return out;
}

std::string text_string_from_str(std::string_view text) {
  const std::vector<char32_t> chars = to_chars32(text);
  std::string out;
  for (char32_t c : chars) {
    const auto b = pdfdoc_encode_char(c);
    if (!b) {
      // The assignment drops the single bytes gathered so far and the whole text starts again, as
      // the two encodings cannot be mixed: "aΩ" becomes FE FF 00 61 03 A9.
      out = "\xFE\xFF";
      for (char32_t d : chars) append_utf16be(d, out);
      return out;
    }
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

std::string decode_text_string(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    return decode_utf16be(bytes.substr(2));
  }
  std::string out;
  for (char ch : bytes) {
    if (const auto c = pdfdoc_decode_byte(static_cast<unsigned char>(ch))) append_utf8(*c, out);
  }
  return out;
}

}  // namespace corvel::cos
