#pragma once
// Finds the references "N G R" in PDF bytes without parsing them: each "R"
// is found by a fast search, and the tokens before it are read backwards:
// two whole numbers (a "+" allowed) with whitespace between them and before
// "R", the first after whitespace or a delimiter. Every reader, this
// library's parser among them, reads those as a reference. A match inside a
// string or a comment counts too: an extra number only moves new objects
// on. Comments between the tokens, which no producer writes, are not
// followed.
//
// The bytes before the searched part serve as context. Over a file, the
// "stream" keyword that follows a dictionary is found the same way, so that
// the reader of the file can skip the stream's data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/store/referenced_numbers.h"

namespace corvel::cos {

// Context kept before the searched bytes: the tokens of a reference and the
// blanks between them are far shorter. A reference whose tokens reach
// further back is taken for none; a dictionary's /Length further back than
// this from its "stream" is not seen (the data's end is then searched for).
inline constexpr std::size_t kReferenceContext = 4096;

// Notes the number of every reference whose "R" lies in text[from, end).
void note_references(std::string_view text, std::size_t from, ReferencedNumbers& found);

struct StreamKeyword {
  std::size_t data;  // where the data begin, after the keyword's line end
  std::optional<std::uint64_t> length;  // a direct /Length before it: a hint only
};

enum class StreamCheck : std::uint8_t { NotStream, Stream, NeedsMore };

// Whether the "stream" at text[at] follows a dictionary (">>" and blanks)
// and ends its line; NeedsMore when the text ends before the line does and
// `input_end` is false.
StreamCheck check_stream_keyword(std::string_view text, std::size_t at, bool input_end,
                                 StreamKeyword& keyword);

// Where `keyword` next occurs in text from `from` on, or npos.
std::size_t find_keyword(std::string_view text, std::size_t from, std::string_view keyword);

// note_references over data that come in pieces (decoded object streams).
class PieceReferences {
 public:
  explicit PieceReferences(ReferencedNumbers& found) : found_(found) {}
  void feed(std::string_view piece);

 private:
  ReferencedNumbers& found_;
  std::string text_;  // the context kept, then the piece
};

}  // namespace corvel::cos
