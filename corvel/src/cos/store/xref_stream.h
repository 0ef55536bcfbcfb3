#pragma once
// Cross-reference streams: rows of three big-endian fields (type, field 2,
// field 3) per object, in subsections keyed by their first object number.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "cos/store/xref_table.h"

namespace corvel::cos {

class XrefStream final : public XrefSection {
 public:
  // A field wider than 8 bytes cannot hold a 64-bit number.
  static constexpr std::uint64_t kMaxFieldWidth = 8;

  explicit XrefStream(std::array<std::uint64_t, 3> widths) : widths_(widths) {}

  void add_subsection(std::uint32_t first, std::string rows) {
    subsections_[first] = std::move(rows);
  }
  std::uint64_t row_width() const { return widths_[0] + widths_[1] + widths_[2]; }

  XrefEntry lookup(std::uint32_t number) const override;
  std::uint32_t max_object_number() const override;
  bool is_table() const override { return false; }
  std::vector<XrefRange> ranges() const override;
  // Whether a row gives an object a generation beyond 65535, the largest
  // there is: the rows then say something no object can be.
  bool is_damaged() const override;

 private:
  std::array<std::uint64_t, 3> widths_;
  std::map<std::uint32_t, std::string> subsections_;
};

}  // namespace corvel::cos
