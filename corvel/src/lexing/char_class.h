#pragma once
// The character classes of PDF syntax, as 256-entry tables indexed by the
// byte value: whitespace, delimiters, regular characters, the bytes a name
// must escape, and hexadecimal digit values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvel {

namespace char_class_detail {

inline constexpr std::uint8_t kWhite = 1;
inline constexpr std::uint8_t kDelim = 2;
inline constexpr std::uint8_t kNameEscape = 4;

// The table slot of a byte given as a character literal.
constexpr std::size_t slot(char c) { return static_cast<unsigned char>(c); }

constexpr void mark(std::array<std::uint8_t, 256>& t, std::string_view bytes, std::uint8_t flags) {
  for (char c : bytes) t[slot(c)] |= flags;
}

constexpr std::array<std::uint8_t, 256> make_classes() {
  using std::string_view_literals::operator""sv;
  std::array<std::uint8_t, 256> t{};
  mark(t, "\0\t\n\f\r "sv, kWhite);
  mark(t, "%()/<>[]{}"sv, kDelim | kNameEscape);
  mark(t, "#"sv, kNameEscape);
  for (std::size_t c = 0; c <= 0x20; ++c) t[c] |= kNameEscape;
  for (std::size_t c = 0x7F; c <= 0xFF; ++c) t[c] |= kNameEscape;
  return t;
}

constexpr std::array<std::int8_t, 256> make_hex() {
  constexpr std::string_view kLower = "0123456789abcdef";
  constexpr std::string_view kUpper = "0123456789ABCDEF";
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  std::int8_t value = 0;
  for (std::size_t i = 0; i < kLower.size(); ++i, ++value) {
    t[slot(kLower[i])] = value;
    t[slot(kUpper[i])] = value;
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
