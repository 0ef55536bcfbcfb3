/*
 * Turns text into a form that stays on one line, a byte at a time. Both public functions pick the
 * bytes to escape and share one helper for writing them, so they differ only in which bytes they
 * pick.
 */
#include "text/escaped_text.h"

namespace corvel {

std::string_view backslash_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// `c` as its backslash escape, or a control character as \u{hex}.
void append_escaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
    out += escape;
    return;
  }
  const auto byte = static_cast<unsigned char>(c);
  out += "\\u{";
  if (byte >= 0x10) out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
  out += '}';
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Quotes and backslashes pass unchanged, so a backslash followed by n in the input looks the
    // same as an escaped line feed.
    if (is_control(c)) {
      append_escaped(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // The quote and the backslash are not control characters, so they need the second test.
    if (is_control(c) || !backslash_escape(c).empty()) {
      append_escaped(out, c);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace corvel
