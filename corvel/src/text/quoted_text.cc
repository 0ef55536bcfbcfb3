#include "text/quoted_text.h"

#include <algorithm>

namespace corvel {
namespace {

// Of the window's characters, how many come before the position.
constexpr std::size_t kCharactersBefore = kQuotedCharacters * 3 / 4;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte `count` characters after `from` (or the end).
std::size_t forward(std::string_view text, std::size_t from, std::size_t count) {
  std::size_t at = from;
  while (at < text.size() && count > 0) {
    ++at;
    while (at < text.size() && is_continuation(text[at])) ++at;
    --count;
  }
  return at;
}

// The byte `count` characters before `from` (or 0).
std::size_t backward(std::string_view text, std::size_t from, std::size_t count) {
  std::size_t at = from;
  while (at > 0 && count > 0) {
    --at;
    while (at > 0 && is_continuation(text[at])) --at;
    --count;
  }
  return at;
}

}  // namespace

std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

std::string quoted_part(std::string_view text) {
  const std::size_t end = forward(text, 0, kQuotedCharacters);
  if (end == text.size()) return std::string(text);
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

std::string length_note(std::string_view text) {
  if (forward(text, 0, kQuotedCharacters) == text.size()) return "";
  return " (" + std::to_string(character_count(text)) + " characters)";
}

std::string quote_text(std::string_view text, std::string_view open, std::string_view close) {
  std::string out(open);
  out += quoted_part(text);
  out += close;
  out += length_note(text);
  return out;
}

TextWindow window_around(std::string_view text, std::size_t position) {
  if (forward(text, 0, kQuotedCharacters) == text.size()) return {0, text.size()};
  position = std::min(position, text.size());
  while (position > 0 && position < text.size() && is_continuation(text[position])) --position;
  std::size_t begin = backward(text, position, kCharactersBefore);
  std::size_t end = forward(text, begin, kQuotedCharacters);
  // Near the end the window takes its whole width from before the position.
  if (end == text.size()) begin = backward(text, end, kQuotedCharacters);
  return {begin, end};
}

}  // namespace corvel
