#pragma once
// The token reader of the page-range language: every read is anchored at a
// byte offset and moves only forward, so a text is read in time linear in
// its length. White space is Unicode white space (read from UTF-8); words
// match in either ASCII letter case; digits are the ASCII digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ops {

class RangeScanner {
 public:
  explicit RangeScanner(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  bool at_end(std::size_t at) const { return at >= text_.size(); }

  // The offset after the run of white space that starts at `at`.
  std::size_t skip_space(std::size_t at) const;
  // Whether the text is empty or white space only.
  bool is_blank() const { return skip_space(0) == text_.size(); }

  // Whether `word` (ASCII, lower case) stands at `at`, in any letter case.
  bool has_word(std::size_t at, std::string_view word) const;
  // Whether the byte at `at` is `c`.
  bool has_char(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }
  // The offset after the run of ASCII digits that starts at `at` (`at` itself
  // when there is none).
  std::size_t skip_digits(std::size_t at) const;

 private:
  // The length of the white-space character at `at`, 0 when there is none.
  std::size_t space_length(std::size_t at) const;

  std::string_view text_;
};

// The value of a run of ASCII digits, or nothing when it is above the
// largest signed 32-bit integer. Leading zeros are allowed.
std::optional<std::int32_t> read_int32_digits(std::string_view digits);

}  // namespace ops
