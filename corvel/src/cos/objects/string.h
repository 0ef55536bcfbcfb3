#pragma once
// PDF byte strings. Both kinds carry raw bytes (no character encoding); they
// differ only in how they are written: hexadecimal or literal "(...)".

#include <string>
#include <string_view>

#include "bytes/render_out.h"

namespace corvel {
class ParseState;
}

namespace corvel::cos {

struct HexString {
  std::string s;

  // "<" two lowercase hex digits per byte ">".
  Result<void> render_to(RenderOut& out) const;
  Result<void> render(ByteSink& sink) const { return corvel::render(*this, sink); }
  friend bool operator==(const HexString&, const HexString&) = default;
};

struct ParensString {
  std::string s;

  // Any bytes as a literal string: only LF, CR, tab, backspace, form feed,
  // the parentheses and the backslash are escaped.
  static void render_bytes(std::string_view bytes, RenderOut& out);
  static Result<void> render_bytes(std::string_view bytes, ByteSink& sink);
  Result<void> render_to(RenderOut& out) const;
  Result<void> render(ByteSink& sink) const { return corvel::render(*this, sink); }
  friend bool operator==(const ParensString&, const ParensString&) = default;
};

// Appends the hexadecimal string form of `bytes`, brackets included.
void append_hex_string(std::string_view bytes, RenderOut& out);

// Reads a literal string at the lookahead "(": lenient, never fails.
std::string parse_literal_string(ParseState& state);
// Reads a hexadecimal string whose "<" the caller has consumed.
std::string parse_hex_string(ParseState& state);

}  // namespace corvel::cos
