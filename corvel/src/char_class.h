#pragma once
// The character classes of PDF syntax, as 256-entry tables indexed by the
// byte value: whitespace, delimiters, regular characters, the bytes a name
// must escape, and hexadecimal digit values.

#include <array>
#include <cstdint>

namespace corvel {

namespace char_class_detail {

enum : std::uint8_t { kWhite = 1, kDelim = 2, kNameEscape = 4 };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kWhite;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
    t[c] |= kDelim | kNameEscape;
  }
  for (int c = 0; c <= 0x20; ++c) t[c] |= kNameEscape;
  for (int c = 0x7F; c <= 0xFF; ++c) t[c] |= kNameEscape;
  t['#'] |= kNameEscape;
  return t;
}

constexpr std::array<std::int8_t, 256> make_hex() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    t['a' + c] = static_cast<std::int8_t>(10 + c);
    t['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();
inline constexpr std::array<std::int8_t, 256> kHex = make_hex();

}  // namespace char_class_detail

constexpr bool is_whitespace(unsigned char c) {
  return (char_class_detail::kClasses[c] & char_class_detail::kWhite) != 0;
}
constexpr bool is_delimiter(unsigned char c) {
  return (char_class_detail::kClasses[c] & char_class_detail::kDelim) != 0;
}
constexpr bool is_regular(unsigned char c) {
  return (char_class_detail::kClasses[c] &
          (char_class_detail::kWhite | char_class_detail::kDelim)) == 0;
}
// Bytes written as "#" and two hex digits inside a name.
constexpr bool is_name_escape(unsigned char c) {
  return (char_class_detail::kClasses[c] & char_class_detail::kNameEscape) != 0;
}
// 0 to 15 for a hexadecimal digit, -1 for any other byte.
constexpr int hex_value(unsigned char c) { return char_class_detail::kHex[c]; }

}  // namespace corvel
