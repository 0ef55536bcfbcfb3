#include "cos/store/reference_finder.h"

#include <string.h>

#include <algorithm>

#include "lexing/char_class.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kStream = "stream";
constexpr std::string_view kLength = "/Length";
// Digits past this value change nothing: the number is beyond every object
// number already, and the value cannot overflow.
constexpr std::uint64_t kDigitsCap = std::uint64_t{1} << 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_white(char c) { return is_whitespace(static_cast<unsigned char>(c)); }
bool is_boundary(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_whitespace(u) || is_delimiter(u);
}

// The start of the run of bytes ending at `end` that `in_run` accepts.
template <class Pred>
std::size_t run_start(std::string_view text, std::size_t end, Pred in_run) {
  while (end > 0 && in_run(text[end - 1])) --end;
  return end;
}

std::uint64_t digits_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    if (value < kDigitsCap) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// "N G R" ending with the "R" at `at`: N, or none. A run of digits that
// reaches the start of the text is taken as it is: where context was cut
// off, it can only have lost leading digits that are zeros or make it too
// large to matter.
std::optional<std::uint64_t> reference_number(std::string_view text, std::size_t at) {
  std::size_t k = run_start(text, at, is_white);
  if (k == at || k == 0) return std::nullopt;
  const std::size_t generation_end = k;
  k = run_start(text, k, is_digit);
  if (k == generation_end || k == 0) return std::nullopt;
  if (text[k - 1] == '+') --k;
  const std::size_t gap_end = k;
  k = run_start(text, k, is_white);
  if (k == gap_end || k == 0) return std::nullopt;
  const std::size_t number_end = k;
  k = run_start(text, k, is_digit);
  if (k == number_end) return std::nullopt;
  const std::size_t number_begin = k;
  if (k > 0 && text[k - 1] == '+') --k;
  if (k > 0 && !is_boundary(text[k - 1])) return std::nullopt;
  return digits_value(text.substr(number_begin, number_end - number_begin));
}

// The digits of the last "/Length N" before `end`, within the context.
std::optional<std::uint64_t> length_before(std::string_view text, std::size_t end) {
  const std::size_t from = end > kReferenceContext ? end - kReferenceContext : 0;
  const std::string_view dictionary = text.substr(from, end - from);
  const std::size_t at = dictionary.rfind(kLength);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t k = at + kLength.size();
  if (k == dictionary.size() || !is_white(dictionary[k])) return std::nullopt;
  while (k < dictionary.size() && is_white(dictionary[k])) ++k;
  const std::size_t digits = k;
  while (k < dictionary.size() && is_digit(dictionary[k])) ++k;
  if (k == digits) return std::nullopt;
  return digits_value(dictionary.substr(digits, k - digits));
}

}  // namespace

void note_references(std::string_view text, std::size_t from, ReferencedNumbers& found) {
  for (std::size_t at = text.find('R', from); at != std::string_view::npos;
       at = text.find('R', at + 1)) {
    if (const std::optional<std::uint64_t> number = reference_number(text, at)) {
      found.note(*number);
    }
  }
}

std::size_t find_keyword(std::string_view text, std::size_t from, std::string_view keyword) {
  if (from >= text.size()) return std::string_view::npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, keyword.data(), keyword.size());
  if (at == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

StreamCheck check_stream_keyword(std::string_view text, std::size_t at, bool input_end,
                                 StreamKeyword& keyword) {
  const std::size_t after = at + kStream.size();
  const std::size_t before = run_start(text, at, is_white);
  if (before < 2 || text.substr(before - 2, 2) != ">>") return StreamCheck::NotStream;
  if (after >= text.size()) return input_end ? StreamCheck::NotStream : StreamCheck::NeedsMore;
  if (text[after] == '\n') {
    keyword.data = after + 1;
  } else if (text[after] == '\r') {
    if (after + 1 == text.size() && !input_end) return StreamCheck::NeedsMore;
    keyword.data = after + 1 < text.size() && text[after + 1] == '\n' ? after + 2 : after + 1;
  } else {
    return StreamCheck::NotStream;
  }
  keyword.length = length_before(text, before - 2);
  return StreamCheck::Stream;
}

// Only the piece's head is joined to the context kept: further in, the
// piece holds context enough of its own, and a large piece is not copied.
void PieceReferences::feed(std::string_view piece) {
  const std::size_t head = std::min(piece.size(), kReferenceContext);
  const std::size_t from = text_.size();
  text_.append(piece.substr(0, head));
  note_references(text_, from, found_);
  if (head < piece.size()) note_references(piece, head, found_);
  if (piece.size() >= kReferenceContext) {
    text_.assign(piece.substr(piece.size() - kReferenceContext));
  } else if (text_.size() > kReferenceContext) {
    text_.erase(0, text_.size() - kReferenceContext);
  }
}

}  // namespace corvel::cos
