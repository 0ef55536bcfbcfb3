// How a page-range error shows the text: the text as written, with a caret
// under the byte where reading stopped. A text too long to echo whole shows
// the stretch around that byte, "…" where text is left out, and its length.
#include "selection/page_range_language.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "text/quoted_text.h"

namespace ops {

std::string PageRangeError::display() const {
  const corvel::TextWindow window = corvel::window_around(input, position);
  const std::string_view shown = std::string_view(input).substr(window.begin, window.end - window.begin);
  std::string out = message;
  out += '\n';
  if (window.begin > 0) out += corvel::kEllipsis;
  out += shown;
  if (window.end < input.size()) out += corvel::kEllipsis;
  out += corvel::length_note(input);
  out += '\n';
  // One blank per byte before the position, and one for a leading "…".
  const std::size_t at = std::clamp<std::size_t>(position, window.begin, window.end);
  out.append((window.begin > 0 ? 1 : 0) + at - window.begin, ' ');
  out += "^\n";
  return out;
}

}  // namespace ops
