#include "cos/document/listed_objects.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace corvel::cos {

namespace {

// The ranges of all sections, sorted and merged, so that every number is
// visited once.
std::vector<XrefRange> merged_ranges(const Document& doc) {
  std::vector<XrefRange> all;
  for (const auto& section : doc.xref_sections()) {
    for (const XrefRange& range : section->ranges()) {
      if (range.count != 0) all.push_back(range);
    }
  }
  std::sort(all.begin(), all.end(),
            [](const XrefRange& a, const XrefRange& b) { return a.first < b.first; });
  std::vector<XrefRange> merged;
  for (const XrefRange& range : all) {
    const std::uint64_t end = range.first + range.count;
    if (!merged.empty() && range.first <= merged.back().first + merged.back().count) {
      XrefRange& last = merged.back();
      last.count = std::max(last.count, end - last.first);
      continue;
    }
    merged.push_back(range);
  }
  return merged;
}

}  // namespace

// Only the newest section that knows a number counts: an incremental update
// that gives a number a new generation, or frees it, makes the older entries
// history, and copying them too would put the old object back under the
// number.
void for_each_listed_object(const Document& doc, const std::function<bool(Id)>& visit) {
  for (const XrefRange& range : merged_ranges(doc)) {
    for (std::uint64_t n = range.first; n < range.first + range.count; ++n) {
      const auto number = static_cast<std::uint32_t>(n);  // ranges end at the last 32-bit number
      const XrefEntry entry = doc.find_xref(number);
      if (const auto* at = std::get_if<XrefOffset>(&entry)) {
        if (!visit(Id{number, at->generation})) return;
      } else if (std::holds_alternative<XrefCompressed>(entry)) {
        if (!visit(Id{number, 0})) return;
      }
    }
  }
}

std::uint16_t listed_generation(const Document& doc, std::uint32_t number) {
  const XrefEntry entry = doc.find_xref(number);
  if (const auto* at = std::get_if<XrefOffset>(&entry)) return at->generation;
  return 0;
}

}  // namespace corvel::cos
