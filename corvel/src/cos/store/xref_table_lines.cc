// A second reading of a classic table whose lines are not the 20 bytes the
// format asks for (comments after the entries, short lines, blank lines in
// between): each entry is then taken from its own text line.

#include <algorithm>
#include <string>

#include "cos/objects/number.h"
#include "cos/objects/object_numbers.h"
#include "cos/store/xref_read.h"
#include "logging/log.h"
#include "lexing/parse_state.h"

namespace corvel::cos {

namespace {

bool is_table_digit(int c) { return c >= '0' && c <= '9'; }

// The largest generation a 20-byte line holds. A generation beyond 65535
// is kept as beyond it, so that the table still says so.
constexpr std::uint64_t kMaxGenerationField = 99999;

void skip_line(ParseState& state) {
  while (state.has_lookahead() && !state.lookahead_is('\n') && !state.lookahead_is('\r')) {
    state.bump_unrecorded();
  }
}

std::optional<std::uint64_t> read_digits(ParseState& state) {
  state.skip_whitespace();
  if (!is_table_digit(state.peek())) return std::nullopt;
  std::uint64_t value = 0;
  while (is_table_digit(state.peek())) {
    const auto digit = static_cast<std::uint64_t>(state.peek() - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    state.bump_unrecorded();
  }
  return value;
}

// One entry "offset generation n|f" and whatever follows on its line, as a
// well-formed 20-byte line; none when the line holds no entry.
std::optional<std::string> read_entry(ParseState& state) {
  const auto offset = read_digits(state);
  if (!offset) return std::nullopt;
  const auto generation = read_digits(state);
  state.skip_whitespace();
  const int kind = state.peek();
  if (!generation || (kind != 'n' && kind != 'f') || *offset > 9999999999ull) return std::nullopt;
  skip_line(state);
  char line[32];
  std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", static_cast<unsigned long long>(*offset),
                static_cast<unsigned>(std::min<std::uint64_t>(*generation, kMaxGenerationField)),
                kind);
  return std::string(line, XrefTable::kLineSize);
}

}  // namespace

Result<XrefTable> parse_xref_table_by_lines(ParseState& state) {
  XrefTable table;
  state.skip_whitespace();
  state.expect_keyword("xref");
  for (;;) {
    state.skip_whitespace();
    if (!state.has_lookahead() || state.lookahead_is('t')) break;
    const auto first = read_digits(state);
    const auto count = read_digits(state);
    if (!first || !count) break;
    const std::uint64_t wanted = clamp_subsection_count(*first, *count);
    std::string lines;
    bool complete = true;
    for (std::uint64_t i = 0; i < wanted && complete; ++i) {
      auto line = read_entry(state);
      complete = line.has_value();
      if (complete) lines += *line;
    }
    // An entry numbered beyond the range an Id keeps is an object it cannot
    // hold.
    if (complete && *count > wanted && read_entry(state)) {
      return object_number_beyond(std::to_string(std::max(*first, kMaxObjectNumber + 1)));
    }
    if (*first <= kMaxObjectNumber) {
      table.add_subsection(static_cast<std::uint32_t>(*first), std::move(lines));
    }
  }
  if (table.empty()) return Error::io(ErrorKind::InvalidInput);
  return table;
}

}  // namespace corvel::cos
