#pragma once
// Where one object of a list lies in the bytes it was parsed from.

#include <cstdint>

namespace corvel::cos {

// From the object's first byte to just after its last, as positions of the
// parse state; kToTheEnd for an object that runs to the end of the input.
struct ByteSpan {
  static constexpr std::uint64_t kToTheEnd = UINT64_MAX;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

}  // namespace corvel::cos
