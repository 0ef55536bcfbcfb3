#include "cos/store/xref_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "lexing/char_class.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
// Bytes kept from one piece for the next: enough for "4294967295 65535 obj"
// with blanks around it, and for "trailer" and the byte before it.
constexpr std::size_t kCarry = 64;
// Object numbers and generations have at most 10 and 5 digits.
constexpr std::size_t kMaxNumberDigits = 10;
constexpr std::size_t kMaxGenerationDigits = 5;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_boundary(unsigned char c) { return is_whitespace(c) || is_delimiter(c); }

// Digits ending just before `end` in `text` (at most `max`), as [begin, end).
std::size_t digits_before(std::string_view text, std::size_t end, std::size_t max) {
  std::size_t begin = end;
  while (begin > 0 && end - begin < max + 1 && is_digit(static_cast<unsigned char>(text[begin - 1]))) {
    --begin;
  }
  return begin;
}

std::size_t whitespace_before(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && is_whitespace(static_cast<unsigned char>(text[begin - 1]))) --begin;
  return begin;
}

// "N G" before the "obj" at `at`: the position of N's first digit, N and G.
struct ObjectHead {
  std::size_t begin;
  std::uint64_t number;
  std::uint64_t generation;
};

std::optional<ObjectHead> head_before(std::string_view text, std::size_t at) {
  const std::size_t gen_end = whitespace_before(text, at);
  if (gen_end == at) return std::nullopt;
  const std::size_t gen_begin = digits_before(text, gen_end, kMaxGenerationDigits);
  if (gen_begin == gen_end || gen_end - gen_begin > kMaxGenerationDigits) return std::nullopt;
  const std::size_t num_end = whitespace_before(text, gen_begin);
  if (num_end == gen_begin) return std::nullopt;
  const std::size_t num_begin = digits_before(text, num_end, kMaxNumberDigits);
  if (num_begin == num_end || num_end - num_begin > kMaxNumberDigits) return std::nullopt;
  if (num_begin > 0 && !is_boundary(static_cast<unsigned char>(text[num_begin - 1]))) {
    return std::nullopt;
  }
  // At most ten digits each: every value fits, and nothing throws.
  const auto value = [&](std::size_t b, std::size_t e) {
    std::uint64_t v = 0;
    std::from_chars(text.data() + b, text.data() + e, v);
    return v;
  };
  return ObjectHead{num_begin, value(num_begin, num_end), value(gen_begin, gen_end)};
}

// A keyword at `at` ends at a boundary (or where the file ends).
bool ends_keyword(std::string_view text, std::size_t end, bool at_eof) {
  if (end == text.size()) return at_eof;
  return is_boundary(static_cast<unsigned char>(text[end]));
}

}  // namespace

Result<ScannedFile> scan_file(SeekableSource& source, std::uint64_t header_offset) {
  ScannedFile found;
  auto moved = source.seek(SeekFrom::Start, 0);
  if (!moved) return std::move(moved).error();
  std::string text;           // carried bytes, then the new piece
  std::uint64_t base = 0;     // absolute position of text[0]
  std::uint64_t checked = 0;  // keywords starting before this were looked at
  std::string piece(kPiece, '\0');
  for (;;) {
    auto n = source.read(piece);
    if (!n) return std::move(n).error();
    const bool at_eof = *n == 0;
    text.append(piece.data(), *n);
    const std::string_view view(text);
    for (std::string_view keyword : {std::string_view("obj"), std::string_view("trailer")}) {
      std::size_t from = checked > base ? static_cast<std::size_t>(checked - base) : 0;
      for (std::size_t at = view.find(keyword, from); at != std::string_view::npos;
           at = view.find(keyword, at + 1)) {
        const std::size_t end = at + keyword.size();
        if (end == view.size() && !at_eof) break;  // decided with the next piece
        if (!ends_keyword(view, end, at_eof)) continue;
        if (keyword == "trailer") {
          if (at == 0 || is_boundary(static_cast<unsigned char>(view[at - 1]))) {
            found.trailers.push_back(base + at);
          }
          continue;
        }
        auto head = head_before(view, at);
        if (!head) continue;
        const std::uint64_t offset = base + head->begin;
        if (offset < header_offset) continue;
        const auto number = saturating_narrow<std::uint32_t>(head->number);
        const XrefOffset place{offset - header_offset,
                               saturating_narrow<std::uint16_t>(head->generation)};
        auto [slot, added] = found.objects.try_emplace(number, place);
        if (!added && slot->second != place) {
          found.superseded.emplace_back(number, slot->second);
          slot->second = place;
        }
      }
    }
    if (at_eof) break;
    // Keywords that end in the last bytes are looked at again with the next
    // piece; everything before them is done.
    const std::size_t keep = std::min(text.size(), kCarry);
    checked = base + text.size() - std::min<std::size_t>(text.size(), std::string_view("trailer").size());
    base += text.size() - keep;
    text.erase(0, text.size() - keep);
  }
  std::sort(found.trailers.begin(), found.trailers.end());
  found.trailers.erase(std::unique(found.trailers.begin(), found.trailers.end()),
                       found.trailers.end());
  return found;
}

XrefEntry ScannedXref::lookup(std::uint32_t number) const {
  auto found = objects_.find(number);
  if (found == objects_.end()) return XrefMissing{};
  return found->second;
}

std::uint32_t ScannedXref::max_object_number() const {
  return objects_.empty() ? 0 : objects_.rbegin()->first;
}

std::vector<XrefRange> ScannedXref::ranges() const {
  std::vector<XrefRange> runs;
  for (const auto& [number, entry] : objects_) {
    if (!runs.empty() && runs.back().first + runs.back().count == number) {
      ++runs.back().count;
      continue;
    }
    runs.push_back(XrefRange{number, 1});
  }
  return runs;
}

}  // namespace corvel::cos
