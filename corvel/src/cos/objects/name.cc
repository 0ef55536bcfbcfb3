/*
 * Stores the bytes of a name in one of three forms and converts them from and to PDF syntax.
 * Comparing, ordering and writing go through as_bytes, so the storage form never affects them.
 * Reading resolves # escapes into raw bytes, and both writers escape again by the same
 * is_name_escape test.
 */
#include "cos/objects/name.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "logging/log.h"
#include "lexing/parse_state.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kTarget = "corvel::cos::name";
constexpr char kHexDigits[] = "0123456789abcdef";

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Orders "Type" first, "Subtype" second: dictionaries are written that way.
int rank(std::string_view bytes) {
  if (bytes == "Type") return 0;
  if (bytes == "Subtype") return 1;
  return 2;
}

}  // namespace

Name Name::from_string(std::string text) {
  // Only a text above the inline capacity has its buffer moved in; a shorter one is copied into
  // the value.
  if (text.size() <= kInlineCapacity) return from_bytes(text);
  Name name;
  name.v_ = VecBytes{std::move(text)};
  return name;
}

Name Name::from_bytes(std::string_view bytes) {
  Name name;
  if (bytes.size() <= kInlineCapacity) {
    InlineBytes in{0, {}};
    in.len = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), in.bytes.begin());
    name.v_ = in;
  } else {
    name.v_ = VecBytes{std::string(bytes)};
  }
  return name;
}

// An inline name grows in place up to 30 bytes; the 31st byte moves it to the heap form. A
// constant name changes to the heap form on its first push, since its bytes are not its own.
void Name::push(char byte) {
  if (auto* in = std::get_if<InlineBytes>(&v_); in != nullptr && in->len < kInlineCapacity) {
    in->bytes[in->len++] = byte;
    return;
  }
  if (auto* vec = std::get_if<VecBytes>(&v_)) {
    vec->bytes.push_back(byte);
    return;
  }
  // The bytes are copied out before v_ is assigned, because as_bytes may point into the very value
  // being replaced.
  std::string moved(as_bytes());
  moved.push_back(byte);
  v_ = VecBytes{std::move(moved)};
}

// For inline and heap names the view points into this object, so it must not be used after the
// name is changed or destroyed.
std::string_view Name::as_bytes() const {
  return std::visit(
      Overload{
          [](const InlineBytes& in) { return std::string_view(in.bytes.data(), in.len); },
          [](const StaticBytes& s) { return s.bytes; },
          [](const VecBytes& vec) { return std::string_view(vec.bytes); },
      },
      v_);
}

std::string_view Name::form() const {
  // The cases follow the order of the alternatives in the declaration of v_; reordering them there
  // means changing these too.
  switch (v_.index()) {
    case 0:
      return "InlineBytes";
    case 1:
      return "StaticBytes";
    default:
      return "VecBytes";
  }
}

std::strong_ordering Name::compare(std::string_view a, std::string_view b) {
  const int ra = rank(a);
  const int rb = rank(b);
  // Equal ranks below 2 mean both names are the same special key, so the ranks alone settle it as
  // equal.
  if (ra != rb || ra < 2) return ra <=> rb;
  const std::size_t n = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned, so 0x80 sorts after 0x7F; it is skipped for an empty side,
  // whose data pointer may be null. When one name is a prefix of the other, the shorter sorts
  // first.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

void append_name_escaped(std::string_view bytes, std::string& out) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_name_escape(c)) {
      out.push_back(ch);
      continue;
    }
    // The high four bits pick the first digit and the low four the second, so 0x2F gives "#2f".
    // The unsigned cast above keeps both indexes within 0 to 15.
    const char esc[3] = {'#', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.append(esc, 3);
  }
}

void Name::render_append(std::string& out) const {
  out.push_back('/');
  append_name_escaped(as_bytes(), out);
}

// Must produce the same text as render_append, which writes to a string instead.
Result<void> Name::render_to(RenderOut& out) const {
  out.put('/');
  for (char ch : as_bytes()) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_name_escape(c)) {
      out.put(ch);
      continue;
    }
    const char esc[3] = {'#', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.put(std::string_view(esc, 3));
  }
  return ok();
}

Name Name::parse(ParseState& state) {
  state.mark();
  // Bytes gather in the state's buffer; the name is made once at the end.
  std::string& name = state.scratch();
  name.clear();
  state.bump();  // the "/"
  while (state.has_lookahead()) {
    const auto c = static_cast<unsigned char>(state.peek());
    if (c != '#') {
      if (!is_regular(c)) break;
      name.push_back(static_cast<char>(c));
      state.bump();
      // The name reads as it is written: nothing is repaired.
      if (is_name_escape(c) && logging::log_takes(logging::Level::Warn)) {
        logging::warn_uncounted(
            kTarget, state.fmt_context() + ": Character should have been escaped with a #.");
      }
      continue;
    }
    state.bump();
    // A negative peek means the input has ended, which counts as a missing digit.
    const int h = state.peek() < 0 ? -1 : hex_value(static_cast<unsigned char>(state.peek()));
    if (h < 0) {
      // The "#" is kept as a plain byte and the byte after it is left unread, so the loop handles
      // it next: "/A#G" reads as the three bytes A#G.
      name.push_back('#');
      logging::warn(kTarget, state.fmt_context() + ": Expected a hex digit following #.");
      continue;
    }
    state.bump();
    const int l = state.peek() < 0 ? -1 : hex_value(static_cast<unsigned char>(state.peek()));
    if (l < 0) {
      // The single digit becomes the byte's value, not its character: "#4G" gives byte 4, then G.
      name.push_back(static_cast<char>(h));
      logging::warn(kTarget, state.fmt_context() + ": Expected 2 hex digits following #.");
      continue;
    }
    state.bump();
    // For "#41" this is 4 * 16 + 1 = 65, the letter A. The byte is added without an is_regular
    // test, so an escape can put a delimiter into a name.
    name.push_back(static_cast<char>(h * 16 + l));
  }
  Name result = from_bytes(name);
  if (logging::enabled(logging::Level::Trace)) {
    std::string text;
    result.render_append(text);
    logging::trace(kTarget, state.fmt_context() + ": Parsed " + text);
  }
  return result;
}

}  // namespace corvel::cos
