#pragma once
// The decode parameters of one filter of a stream's filter chain, as read
// from its /DecodeParms entry.

#include <cstdint>
#include <string>

namespace corvel::cos {

struct DecodeParms {
  std::uint32_t predictor = 1;
  std::uint32_t bits_per_component = 8;
  std::uint32_t colors = 1;
  std::uint32_t columns = 1;
  bool early_change = true;

  // "DecodeParms { predictor: 12, bits_per_component: 8, colors: 1,
  // columns: 5, early_change: true }", for messages.
  std::string debug() const;
};

}  // namespace corvel::cos
