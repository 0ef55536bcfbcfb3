#pragma once
// The page-range language: the text of every "pageRange" parameter and of
// the Shuffle step. A text selects pages of one document in an order of its
// own, with repetitions, blank pages and a quarter-turn rotation per entry,
// and may repeat one pattern over groups of consecutive pages ("group 4: 4, 1").
//
// Sizes are worked out before any list is built: a text whose lists would
// exceed kMaxPageSpecs entries at any point is refused, so no text can make
// the reader allocate without bound, and reading is linear in the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "selection/run_budget.h"

namespace ops {

enum class PageSpecKind : std::uint32_t { Blank = 0, Page = 1 };

// One entry of a parsed range: a page (0-based index) turned clockwise by
// `rotation` degrees (0, 90, 180 or 270), or a blank page.
struct PageSpec {
  PageSpecKind kind = PageSpecKind::Blank;
  std::int32_t page = 0;      // meaningful for pages only
  std::int32_t rotation = 0;  // meaningful for pages only

  static PageSpec blank() { return {}; }
  static PageSpec of_page(std::int32_t page, std::int32_t rotation = 0) {
    return {PageSpecKind::Page, page, rotation};
  }
  bool is_blank() const { return kind == PageSpecKind::Blank; }
  bool operator==(const PageSpec&) const = default;
};

// A list longer than a run may hold pages only comes from a mistyped or
// hostile text: every entry becomes a page.
inline constexpr std::uint64_t kMaxPageSpecs = kMaxRunPages;
// Real ranges nest two or three brackets deep; deeper text is machine-made
// or hostile, and each level costs a pass over its entries.
inline constexpr std::size_t kMaxRangeNesting = 32;

// Where and why a text could not be read.
struct PageRangeError {
  std::string message;
  std::string input;
  std::uint64_t position = 0;  // byte offset into `input`

  // The message, the input, and a caret under the byte at `position`, each
  // line ending with a line feed. An input too long to echo whole is shown
  // by the stretch around `position`, "…" where text is left out, and its
  // length in characters.
  std::string display() const;
};

// The texts of PageRangeError::message.
inline constexpr std::string_view kRangeConfused = "I'm confused here:";
inline constexpr std::string_view kRangeNumberTooLarge = "This number is above 2147483647:";
inline constexpr std::string_view kRangeGroupZero = "A group needs at least 1 page:";
inline constexpr std::string_view kRangeTooDeep = "Brackets are nested more than 32 deep here:";
inline constexpr std::string_view kRangeTooLong = "This gives more than 262144 pages:";
static_assert(kMaxPageSpecs == 262144, "kRangeTooLong names the budget");

// The entries that `text` selects from a document of `page_count` pages.
// An empty or blank text means "all". Entries that name no page of the
// document (0, or past the end) are blanks. The modifiers "odd" and "even"
// keep pages by the parity of their number, 0 counting as even: "0 even"
// gives a blank, "0 odd" nothing.
corvel::Result<std::vector<PageSpec>, PageRangeError> parse_page_range(std::string_view text,
                                                                       std::uint32_t page_count);

}  // namespace ops
