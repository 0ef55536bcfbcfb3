/*
 * Writes byte strings in their two PDF forms and reads them back from the parser's lookahead. Both
 * readers collect bytes in the scratch buffer of the ParseState, clearing it first, and hand the
 * result over at the end, so nothing else may use that buffer while a string is being read.
 * Malformed input leads to a warning at most, and the bytes gathered so far are returned.
 */
#include "cos/objects/string.h"

#include "logging/log.h"
#include "lexing/parse_state.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kStringTarget = "corvel::cos::string";
constexpr char kStringHexDigits[] = "0123456789abcdef";
// Strings start small; most are short.
constexpr std::size_t kInitialStringBytes = 32;

// The escape letter of each byte a literal string escapes, else 0.
constexpr char literal_escape(unsigned char c) {
  switch (c) {
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '(':
      return '(';
    case ')':
      return ')';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

void warn(ParseState& state, const char* what) {
  if (logging::enabled(logging::Level::Warn)) {
    logging::warn(kStringTarget, state.fmt_context() + what);
  }
}

// Handles the byte after a backslash; the backslash is consumed.
void read_escape(ParseState& state, std::string& bytes) {
  const int e = state.peek();
  if (e < 0) {
    warn(state, ": Bad slash escape in string.");
    return;
  }
  // Takes one to three octal digits and stops early at any other byte. Three digits can exceed a
  // byte, and the high bit is then dropped: \501 is 321, kept as 65, the letter A.
  if (e >= '0' && e <= '7') {
    int value = 0;
    for (int i = 0; i < 3 && state.peek() >= '0' && state.peek() <= '7'; ++i) {
      value = value * 8 + (state.peek() - '0');
      state.bump();
    }
    bytes.push_back(static_cast<char>(value & 0xFF));
    return;
  }
  // A backslash before a line end continues the string on the next line, so neither is stored.
  if (e == '\n') {
    state.bump();
    return;
  }
  if (e == '\r') {
    // CR LF counts as one line end; without the second step the LF would land in the string.
    if (state.bump() == '\n') state.bump();
    return;
  }
  switch (e) {
    case '(':
    case ')':
    case '\\':
      bytes.push_back(static_cast<char>(e));
      break;
    case 'b':
      bytes.push_back('\b');
      break;
    case 'f':
      bytes.push_back('\f');
      break;
    case 'n':
      bytes.push_back('\n');
      break;
    case 'r':
      bytes.push_back('\r');
      break;
    case 't':
      bytes.push_back('\t');
      break;
    // An unknown escape loses its backslash and keeps the byte: \q reads as q.
    default:
      warn(state, ": Bad slash escape in string.");
      bytes.push_back(static_cast<char>(e));
  }
  state.bump();
}

// Hands the scratch bytes over as the string's own. Large strings give away
// the scratch buffer instead of being copied: a 100 MB string is held once.
std::string take(std::string& scratch) {
  // Below this size a copy of exactly the right size is cheaper to keep.
  constexpr std::size_t kSwapBytes = 4096;
  // The copy leaves the scratch buffer its capacity for the next string; the swap below gives that
  // capacity away.
  if (scratch.size() < kSwapBytes) return std::string(scratch);
  std::string out;
  out.swap(scratch);
  return out;
}

}  // namespace

void append_hex_string(std::string_view bytes, RenderOut& out) {
  out.put('<');
  char pair[2];
  for (char ch : bytes) {
    // A plain char may be negative, which would index outside the digit table. Byte 0x4F gives
    // "4f".
    const auto c = static_cast<unsigned char>(ch);
    pair[0] = kStringHexDigits[c >> 4];
    pair[1] = kStringHexDigits[c & 15];
    out.put(std::string_view(pair, 2));
  }
  out.put('>');
}

Result<void> HexString::render_to(RenderOut& out) const {
  append_hex_string(s, out);
  return ok();
}

// Copies unescaped stretches whole. For a(b it puts "a", then the pair \( and sets `run` to 2, so
// the tail "b" follows after the loop.
void ParensString::render_bytes(std::string_view bytes, RenderOut& out) {
  out.put('(');
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char esc = literal_escape(static_cast<unsigned char>(bytes[i]));
    if (esc == 0) continue;
    out.put(bytes.substr(run, i - run));
    const char pair[2] = {'\\', esc};
    out.put(std::string_view(pair, 2));
    run = i + 1;
  }
  out.put(bytes.substr(run));
  out.put(')');
}

Result<void> ParensString::render_bytes(std::string_view bytes, ByteSink& sink) {
  RenderOut out(sink);
  render_bytes(bytes, out);
  // Bytes may still wait in the local buffer; the flush delivers them and reports a sink that
  // fails.
  return out.flush();
}

Result<void> ParensString::render_to(RenderOut& out) const {
  render_bytes(s, out);
  return ok();
}

std::string parse_literal_string(ParseState& state) {
  state.mark();
  std::string& bytes = state.scratch();
  bytes.clear();
  bytes.reserve(kInitialStringBytes);
  int depth = 1;
  state.bump();  // the "("
  for (;;) {
    const int c = state.peek();
    if (c < 0) {
      warn(state, ": (string) ended without final )");
      break;
    }
    if (c == ')') {
      state.bump();
      // Balanced parentheses belong to the string: in (a(b)c) the first ")" takes the depth from 2
      // to 1 and is stored, the second reaches 0 and ends the string.
      if (--depth == 0) break;
      bytes.push_back(')');
      continue;
    }
    if (c == '(') ++depth;
    // Escaped parentheses are consumed by `read_escape`, so they never change the depth.
    if (c == '\\') {
      state.bump();
      read_escape(state, bytes);
      continue;
    }
    bytes.push_back(static_cast<char>(c));
    state.bump();
  }
  return take(bytes);
}

std::string parse_hex_string(ParseState& state) {
  state.mark();
  std::string& bytes = state.scratch();
  bytes.clear();
  // The first digit of an unfinished pair, or -1. Whitespace and bad characters leave it alone, so
  // "4x8" still gives 0x48.
  int pending = -1;
  bool bad = false;
  for (int c = state.peek(); c >= 0; c = state.bump()) {
    const auto u = static_cast<unsigned char>(c);
    if (is_whitespace(u)) continue;
    if (c == '>') {
      state.bump();
      break;
    }
    const int v = hex_value(u);
    if (v < 0) {
      bad = true;
    } else if (pending < 0) {
      pending = v;
    } else {
      bytes.push_back(static_cast<char>(pending * 16 + v));
      pending = -1;
    }
  }
  // An odd last digit is taken as followed by 0: "486" gives 0x48 and 0x60.
  if (pending >= 0) bytes.push_back(static_cast<char>(pending * 16));
  if (bad) warn(state, ": Found bad characters in hex string.");
  // Must come before `take`, which may empty the buffer that `bytes` refers to.
  if (logging::enabled(logging::Level::Trace)) {
    std::string shown;
    RenderOut out(shown);
    append_hex_string(bytes, out);
    logging::trace(kStringTarget, state.fmt_context() + ": Parsed " + shown);
  }
  return take(bytes);
}

}  // namespace corvel::cos
