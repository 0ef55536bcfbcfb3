/*
 * Answers where an object stands from the raw 20-byte lines of a classic table. A lookup finds the
 * subsection by its first number, cuts out the line and reads fixed columns; a line it cannot read
 * comes back as missing, with a warning. Ranges and the highest number derive from the stored byte
 * lengths, capped at the largest 32-bit number. The repair step probes the oldest section for
 * numbers 0 and 1 and, where a table counts one too high, wraps it so that lookups and ranges are
 * shifted.
 */
#include "cos/store/xref_table.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "logging/log.h"
#include "bytes/render_out.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kXrefTableLog = "corvel::cos::xreftable";
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();

// Digits only, at most one leading "+"; nothing else is a readable field.
template <class Int>
std::optional<Int> parse_field(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so that the value never wraps. In a 16-bit field, 6553 followed
    // by 5 passes, as (65535 - 5) / 10 is 6553; followed by 6 the limit is 6552 and the field is
    // refused.
    if (value > (std::numeric_limits<Int>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<Int>(value);
}

// A line the lookup can use: free, or in use with readable offset and
// generation fields.
bool line_is_readable(std::string_view line) {
  // The kind stands in column 17. The digits of a free entry are not checked, as lookup does not
  // read them either.
  if (line[17] == 'f') return true;
  return line[17] == 'n' && parse_field<std::uint64_t>(line.substr(0, 10)) &&
         parse_field<std::uint16_t>(line.substr(11, 5));
}

// Needs a count of at least 1, as count - 1 would wrap at 0.
std::uint32_t last_number(std::uint64_t first, std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min(first + (count - 1), kMaxNumber));
}

}  // namespace

XrefEntry XrefSection::lookup_checked(std::uint32_t number, std::uint16_t generation) const {
  XrefEntry entry = lookup(number);
  if (const auto* at = std::get_if<XrefOffset>(&entry); at && at->generation != generation) {
    return XrefMissing{};
  }
  return entry;
}

std::uint64_t clamp_subsection_count(std::uint64_t first, std::uint64_t count) {
  // Keeps the subtraction below from wrapping. With first 4294967290 and count 10, six numbers are
  // left, so 6 is returned.
  if (first > kMaxNumber) return 0;
  return std::min(count, kMaxNumber - first + 1);
}

XrefEntry XrefTable::lookup(std::uint32_t number) const {
  // Only the subsection with the greatest first number not above `number` is asked. With three
  // lines at 0 and more at 10, number 5 goes to the one at 0, where byte 100 lies beyond its 60,
  // and is missing.
  auto it = subsections_.upper_bound(number);
  if (it == subsections_.begin()) return XrefMissing{};
  --it;
  const std::uint64_t at = static_cast<std::uint64_t>(number - it->first) * kLineSize;
  // The second test refuses a last line that is cut short, so column 17 can be read below.
  if (at >= it->second.size() || it->second.size() - at < kLineSize) return XrefMissing{};
  const std::string_view line = std::string_view(it->second).substr(at, kLineSize);
  if (line[17] == 'f') {
    if (logging::enabled(logging::Level::Trace)) {
      logging::trace(kXrefTableLog,
                     "Object " + std::to_string(number) + " marked as free in xref table.");
    }
    return XrefFree{};
  }
  if (line[17] == 'n') {
    const auto offset = parse_field<std::uint64_t>(line.substr(0, 10));
    const auto generation = parse_field<std::uint16_t>(line.substr(11, 5));
    if (offset && generation) {
      if (logging::enabled(logging::Level::Trace)) {
        logging::trace(kXrefTableLog, "Parsed line in xref table for object " +
                                          std::to_string(number) + ": " + std::to_string(*offset) +
                                          " " + std::to_string(*generation) + " n");
      }
      return XrefOffset{*offset, *generation};
    }
  }
  if (logging::enabled(logging::Level::Warn)) {
    std::string text =
        "Failed to parse line in xref table for object " + std::to_string(number) + ": ";
    display_bytes(line, text);
    logging::warn(kXrefTableLog, std::move(text));
  }
  return XrefMissing{};
}

bool XrefTable::is_readable_line(std::string_view line) { return line_is_readable(line); }

bool XrefTable::has_unreadable_line() const {
  for (const auto& [first, lines] : subsections_) {
    for (std::size_t at = 0; at + kLineSize <= lines.size(); at += kLineSize) {
      if (!line_is_readable(std::string_view(lines).substr(at, kLineSize))) return true;
    }
  }
  return false;
}

// Every subsection counts, not only the last one: an earlier, longer
// subsection may reach further, and a new object must never reuse a number.
std::uint32_t XrefTable::max_object_number() const {
  std::uint32_t best = 0;
  for (const auto& [first, lines] : subsections_) {
    const std::uint64_t count = lines.size() / kLineSize;
    if (count != 0) best = std::max(best, last_number(first, count));
  }
  if (best == 0) logging::trace("corvel::cos::xreftable", "max object number is zero!");
  return best;
}

std::vector<XrefRange> XrefTable::ranges() const {
  std::vector<XrefRange> out;
  for (const auto& [first, lines] : subsections_) {
    out.push_back(XrefRange{first, clamp_subsection_count(first, lines.size() / kLineSize)});
  }
  return out;
}

std::vector<XrefRange> OffByOneXref::ranges() const {
  std::vector<XrefRange> out;
  for (XrefRange range : inner_->ranges()) {
    if (range.count == 0) continue;
    if (range.first == 0) {  // line 0 of the table stands for no object
      range.first = 1;
      --range.count;
    }
    // Inner numbers 0 to 5 are first cut to 1 to 5 and come out as 0 to 4.
    out.push_back(XrefRange{range.first - 1, range.count});
  }
  return out;
}

XrefEntry OffByOneXref::lookup(std::uint32_t number) const { return inner_->lookup(number + 1); }

// The base version calls the virtual lookup, which shifts the number once; passing `number`
// straight to the inner section would miss the shift.
XrefEntry OffByOneXref::lookup_checked(std::uint32_t number, std::uint16_t generation) const {
  return XrefSection::lookup_checked(number, generation);
}

std::uint32_t OffByOneXref::max_object_number() const {
  const std::uint32_t inner = inner_->max_object_number();
  return inner == kMaxNumber ? inner : inner + 1;
}

XrefEntry EmptyXref::lookup(std::uint32_t number) const {
  if (number == 0) return XrefFree{};
  return XrefMissing{};
}

void repair_off_by_one_xref(XrefSections& sections, bool& repaired) {
  if (sections.empty() || !sections.back()->is_table()) return;
  const XrefSection& oldest = *sections.back();
  // An in-use entry 0 of another generation than 65535 counts as missing too. A section already
  // wrapped answers 0 as free, so it is not wrapped twice.
  if (!std::holds_alternative<XrefMissing>(oldest.lookup_checked(0, 65535))) return;
  if (!std::holds_alternative<XrefFree>(oldest.lookup_checked(1, 65535))) return;
  sections.back() = std::make_unique<OffByOneXref>(std::move(sections.back()));
  repaired = true;
  logging::warn("corvel::cos::doc", "repaired off-by-one error in xref table");
}

}  // namespace corvel::cos
