#include "cos/store/xref_stream.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "logging/log.h"
#include "cos/objects/object_numbers.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kXrefStreamLog = "corvel::cos::xreftable";

std::uint64_t read_field(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

}  // namespace

XrefEntry XrefStream::lookup(std::uint32_t number) const {
  const std::uint64_t w = row_width();
  // Rows of no bytes hold nothing; treating them as absent keeps lookups
  // and the reading of rows from ever dividing by zero or looping.
  if (w == 0) return XrefMissing{};
  auto it = subsections_.upper_bound(number);
  if (it == subsections_.begin()) return XrefMissing{};
  --it;
  const std::uint64_t row = number - it->first;
  const std::uint64_t count = it->second.size() / w;
  if (row >= count) return XrefMissing{};
  const std::string_view data = std::string_view(it->second).substr(row * w, w);
  const std::uint64_t type = widths_[0] == 0 ? 1 : read_field(data.substr(0, widths_[0]));
  const std::uint64_t f2 = read_field(data.substr(widths_[0], widths_[1]));
  const std::uint64_t f3 = read_field(data.substr(widths_[0] + widths_[1], widths_[2]));
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kXrefStreamLog, "split row in /XRefStm into " + std::to_string(type) + " " +
                                       std::to_string(f2) + " " + std::to_string(f3));
  }
  switch (type) {
    case 0:
      return XrefFree{};
    // Values beyond what their entry holds are never cut or capped: a
    // generation of 65536 is no generation 0, so the row names no object,
    // as a table line does (and the rebuild reads the object's own "N G obj"
    // as references to it read); object stream 4294967296, like a reference
    // to it, names no object an Id keeps, so the object reads as null.
    case 1:
      if (f3 > kMaxGeneration) {
        logging::warn(kXrefStreamLog, "generation " + std::to_string(f3) + " of object " +
                                          std::to_string(number) + " in /XRefStm is beyond 65535");
        return XrefMissing{};
      }
      return XrefOffset{f2, static_cast<std::uint16_t>(f3)};
    case 2:
      if (f2 > kMaxObjectNumber || f3 > kMaxObjectNumber) {
        logging::warn(kXrefStreamLog,
                      "object " + std::to_string(number) + " in /XRefStm is placed at " +
                          std::to_string(f3) + " in object stream " + std::to_string(f2) +
                          ", beyond 4294967295, the highest number this program reads; "
                          "it reads as null");
        return XrefFree{};
      }
      return XrefCompressed{static_cast<std::uint32_t>(f2), static_cast<std::uint32_t>(f3)};
    default:
      logging::warn(kXrefStreamLog, "unknown row type in /XRefStm: " + std::to_string(type));
      return XrefMissing{};
  }
}

bool XrefStream::is_damaged() const {
  // A generation field of two bytes or less holds nothing beyond 65535.
  if (widths_[2] <= 2) return false;
  const std::uint64_t w = row_width();
  for (const auto& [first, rows] : subsections_) {
    for (std::uint64_t at = 0; at + w <= rows.size(); at += w) {
      const std::string_view data = std::string_view(rows).substr(at, w);
      const std::uint64_t type = widths_[0] == 0 ? 1 : read_field(data.substr(0, widths_[0]));
      if (type == 1 && read_field(data.substr(widths_[0] + widths_[1])) > kMaxGeneration) {
        return true;
      }
    }
  }
  return false;
}

std::vector<XrefRange> XrefStream::ranges() const {
  std::vector<XrefRange> out;
  const std::uint64_t w = row_width();
  if (w == 0) return out;
  for (const auto& [first, rows] : subsections_) {
    out.push_back(XrefRange{first, clamp_subsection_count(first, rows.size() / w)});
  }
  return out;
}

// Every subsection counts (see XrefTable::max_object_number).
std::uint32_t XrefStream::max_object_number() const {
  const std::uint64_t w = row_width();
  if (w == 0) return 0;
  std::uint64_t best = 0;
  for (const auto& [first, rows] : subsections_) {
    const std::uint64_t count = rows.size() / w;
    if (count == 0) continue;
    best = std::max(best, std::min<std::uint64_t>(first + (count - 1), kMaxObjectNumber));
  }
  return static_cast<std::uint32_t>(best);
}

}  // namespace corvel::cos
