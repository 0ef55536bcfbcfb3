#pragma once
// A PDF name: its bytes without the leading "/" and with "#" escapes
// resolved. Short names (the vast majority) live inside the value; names the
// program spells as constants only point at their bytes.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bytes/render_out.h"

namespace corvel {
class ParseState;
}

namespace corvel::cos {

class Name {
 public:
  // Constant bytes that live for the whole run.
  struct StaticBytes {
    std::string_view bytes;
  };
  // Up to kInlineCapacity bytes kept in the value.
  struct InlineBytes {
    std::uint8_t len;
    std::array<char, 30> bytes;
  };
  // Heap bytes of any length.
  struct VecBytes {
    std::string bytes;
  };
  static constexpr std::size_t kInlineCapacity = 30;

  // The empty name (inline).
  Name() : v_(InlineBytes{0, {}}) {}
  // A name spelled as a constant in the program: the literal is not copied.
  template <std::size_t N>
  explicit Name(const char (&literal)[N]) : v_(StaticBytes{std::string_view(literal, N - 1)}) {}
  // Bytes that outlive the program's use of the name.
  static Name constant(std::string_view bytes) { return Name(StaticBytes{bytes}); }
  // Copies short texts inline; a longer text's buffer is taken over.
  static Name from_string(std::string text);
  static Name from_bytes(std::string_view bytes);

  // Appends one byte (the name reader builds names this way).
  void push(char byte);

  std::string_view as_bytes() const;
  bool is_empty() const { return as_bytes().empty(); }
  // "StaticBytes", "InlineBytes" or "VecBytes": the storage form, for tests
  // and diagnostics only.
  std::string_view form() const;

  // The name order: "Type" first, "Subtype" second, then bytewise.
  std::strong_ordering cmp(const Name& other) const {
    return compare(as_bytes(), other.as_bytes());
  }
  static std::strong_ordering compare(std::string_view a, std::string_view b);
  // The same order as a comparator ("less than").
  static bool cmp_ref(const Name& a, const Name& b) { return a.cmp(b) < 0; }

  friend bool operator==(const Name& a, const Name& b) { return a.as_bytes() == b.as_bytes(); }
  friend bool operator==(const Name& a, std::string_view b) { return a.as_bytes() == b; }
  friend std::strong_ordering operator<=>(const Name& a, const Name& b) { return a.cmp(b); }

  // "/" and the bytes, escaping those a name cannot hold as they are.
  Result<void> render_to(RenderOut& out) const;
  Result<void> render(ByteSink& sink) const { return corvel::render(*this, sink); }
  void render_append(std::string& out) const;
  // The name's display: its PDF syntax.
  std::string fmt_display() const { return render_to_formatter(*this); }

  // Reads a name at the lookahead "/" of `state` (lenient: warns, never fails).
  static Name parse(ParseState& state);

 private:
  explicit Name(StaticBytes s) : v_(s) {}
  std::variant<InlineBytes, StaticBytes, VecBytes> v_;
};

// Appends the bytes of a name in escaped form, without the leading "/".
void append_name_escaped(std::string_view bytes, std::string& out);

}  // namespace corvel::cos
