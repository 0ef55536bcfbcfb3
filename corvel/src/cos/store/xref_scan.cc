#include "cos/store/xref_scan.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cos/objects/object_numbers.h"
#include "lexing/char_class.h"

namespace corvel::cos {
namespace {

constexpr std::size_t kScanPiece = std::size_t{1} << 20;
// Runs of more digits are no number a writer writes; the cap bounds the
// bytes a head takes, which the carry between pieces must hold.
constexpr std::size_t kMaxHeadDigits = 40;
// Bytes kept from one piece for the next: enough for a head of two numbers
// of kMaxHeadDigits digits with blanks around it, and for the longest
// keyword and the byte before it.
constexpr std::size_t kCarry = 128;
constexpr std::string_view kObjectStreamMark = "/ObjStm";
constexpr std::size_t kLongestKeyword = 7;  // "trailer", "/ObjStm"

bool is_scanned_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_scanned_boundary(unsigned char c) { return is_whitespace(c) || is_delimiter(c); }

// Digits ending just before `end` in `text` (at most `max`), as [begin, end).
std::size_t digits_before(std::string_view text, std::size_t end, std::size_t max) {
  std::size_t begin = end;
  while (begin > 0 && end - begin < max + 1 &&
         is_scanned_digit(static_cast<unsigned char>(text[begin - 1]))) {
    --begin;
  }
  return begin;
}

std::size_t whitespace_before(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && is_whitespace(static_cast<unsigned char>(text[begin - 1]))) --begin;
  return begin;
}

// The value of a run of digits, stopping at the first value beyond `max`.
std::uint64_t bounded_digits_value(std::string_view digits, std::uint64_t max) {
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max) return value;
  }
  return value;
}

// "N G" before the "obj" at `at`: the position of N's first digit, N's
// digits and G.
struct ObjectHead {
  std::size_t begin;
  std::string_view number;
  std::uint64_t generation;
};

std::optional<ObjectHead> head_before(std::string_view text, std::size_t at) {
  const std::size_t gen_end = whitespace_before(text, at);
  if (gen_end == at) return std::nullopt;
  const std::size_t gen_begin = digits_before(text, gen_end, kMaxHeadDigits);
  if (gen_begin == gen_end || gen_end - gen_begin > kMaxHeadDigits) return std::nullopt;
  const std::size_t num_end = whitespace_before(text, gen_begin);
  if (num_end == gen_begin) return std::nullopt;
  const std::size_t num_begin = digits_before(text, num_end, kMaxHeadDigits);
  if (num_begin == num_end || num_end - num_begin > kMaxHeadDigits) return std::nullopt;
  if (num_begin > 0 && !is_scanned_boundary(static_cast<unsigned char>(text[num_begin - 1]))) {
    return std::nullopt;
  }
  return ObjectHead{
      num_begin, text.substr(num_begin, num_end - num_begin),
      bounded_digits_value(text.substr(gen_begin, gen_end - gen_begin), kMaxGeneration)};
}

// A keyword at `at` ends at a boundary (or where the file ends).
bool ends_keyword(std::string_view text, std::size_t end, bool at_eof) {
  if (end == text.size()) return at_eof;
  return is_scanned_boundary(static_cast<unsigned char>(text[end]));
}

// The plain objects that the marks (offsets relative to the header) stand
// in: for each, the last defined object that starts before it.
std::vector<std::uint32_t> objects_holding(const ScannedObjects& objects,
                                           const std::vector<std::uint64_t>& marks) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> starts;
  for (const auto& [number, place] : objects.plain_objects()) {
    starts.emplace_back(place.offset, number);
  }
  std::sort(starts.begin(), starts.end());
  std::vector<std::uint32_t> out;
  for (std::uint64_t mark : marks) {
    auto after = std::upper_bound(starts.begin(), starts.end(),
                                  std::pair<std::uint64_t, std::uint32_t>{mark, UINT32_MAX});
    if (after == starts.begin()) continue;
    const std::uint32_t number = std::prev(after)->second;
    if (out.empty() || out.back() != number) out.push_back(number);
  }
  return out;
}

}  // namespace

void ScannedObjects::define(std::uint32_t number, XrefEntry entry, std::uint64_t at) {
  auto [slot, added] = last_.try_emplace(number, Definition{entry, at});
  if (added || slot->second.entry == entry) return;
  if (at < slot->second.at) {
    superseded_.emplace_back(number, entry);
    return;
  }
  superseded_.emplace_back(number, slot->second.entry);
  slot->second = Definition{entry, at};
}

XrefEntry ScannedObjects::find(std::uint32_t number) const {
  auto found = last_.find(number);
  if (found == last_.end()) return XrefMissing{};
  return found->second.entry;
}

std::vector<XrefRange> ScannedObjects::ranges() const {
  std::vector<XrefRange> runs;
  for (const auto& [number, definition] : last_) {
    if (!runs.empty() && runs.back().first + runs.back().count == number) {
      ++runs.back().count;
      continue;
    }
    runs.push_back(XrefRange{number, 1});
  }
  return runs;
}

std::vector<std::pair<std::uint32_t, XrefOffset>> ScannedObjects::plain_objects() const {
  std::vector<std::pair<std::uint32_t, XrefOffset>> out;
  for (const auto& [number, definition] : last_) {
    if (const auto* at = std::get_if<XrefOffset>(&definition.entry)) out.emplace_back(number, *at);
  }
  return out;
}

Result<ScannedFile> scan_file(SeekableSource& source, std::uint64_t header_offset) {
  ScannedFile found;
  std::vector<std::uint64_t> marks;  // of "/ObjStm", relative to the header
  auto moved = source.seek(SeekFrom::Start, 0);
  if (!moved) return std::move(moved).error();
  std::string text;           // carried bytes, then the new piece
  std::uint64_t base = 0;     // absolute position of text[0]
  std::uint64_t checked = 0;  // keywords starting before this were looked at
  std::string piece(kScanPiece, '\0');
  for (;;) {
    auto n = source.read(piece);
    if (!n) return std::move(n).error();
    const bool at_eof = *n == 0;
    text.append(piece.data(), *n);
    const std::string_view view(text);
    for (std::string_view keyword : {std::string_view("obj"), std::string_view("trailer"),
                                     kObjectStreamMark}) {
      std::size_t from = checked > base ? static_cast<std::size_t>(checked - base) : 0;
      for (std::size_t at = view.find(keyword, from); at != std::string_view::npos;
           at = view.find(keyword, at + 1)) {
        const std::size_t end = at + keyword.size();
        if (end == view.size() && !at_eof) break;  // decided with the next piece
        if (!ends_keyword(view, end, at_eof)) continue;
        if (keyword == kObjectStreamMark) {
          if (base + at >= header_offset) marks.push_back(base + at - header_offset);
          continue;
        }
        if (keyword == "trailer") {
          if (at == 0 || is_scanned_boundary(static_cast<unsigned char>(view[at - 1]))) {
            found.trailers.push_back(base + at);
          }
          continue;
        }
        auto head = head_before(view, at);
        if (!head) continue;
        const std::uint64_t offset = base + head->begin;
        if (offset < header_offset) continue;
        const std::uint64_t number = bounded_digits_value(head->number, kMaxObjectNumber);
        if (number > kMaxObjectNumber) return object_number_beyond(std::string(head->number));
        found.objects.define(static_cast<std::uint32_t>(number),
                             XrefOffset{offset - header_offset, kept_generation(head->generation)},
                             offset - header_offset);
      }
    }
    if (at_eof) break;
    // Keywords that end in the last bytes are looked at again with the next
    // piece; everything before them is done.
    const std::size_t keep = std::min(text.size(), kCarry);
    checked = base + text.size() - std::min(text.size(), kLongestKeyword);
    base += text.size() - keep;
    text.erase(0, text.size() - keep);
  }
  std::sort(found.trailers.begin(), found.trailers.end());
  found.trailers.erase(std::unique(found.trailers.begin(), found.trailers.end()),
                       found.trailers.end());
  std::sort(marks.begin(), marks.end());
  found.object_stream_candidates = objects_holding(found.objects, marks);
  return found;
}

}  // namespace corvel::cos
