#pragma once
// PDF text strings: bytes in PDFDocEncoding, or UTF-16BE behind the mark
// FE FF. Text on the program's side is UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace corvel::cos {

// The character of a PDFDocEncoding byte; none for 0x7F, 0x9F and 0xAD.
std::optional<char32_t> pdfdoc_decode_byte(unsigned char byte);
// The byte whose character is `c`, if PDFDocEncoding has one.
std::optional<unsigned char> pdfdoc_encode_char(char32_t c);
// One byte per character of the UTF-8 `text`; characters without a code
// become `replacement`.
std::string pdfdoc_encode_str(std::string_view text, char replacement);
// PDFDocEncoding when every character has a code, else FE FF and UTF-16BE.
std::string text_string_from_str(std::string_view text);
// UTF-8 text of a text string: UTF-16BE after FE FF, else PDFDocEncoding
// (undefined bytes are dropped).
std::string decode_text_string(std::string_view bytes);

}  // namespace corvel::cos
