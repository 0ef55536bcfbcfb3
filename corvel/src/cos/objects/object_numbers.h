#pragma once
// The object numbers and generations an Id keeps (32 and 16 bits), and what
// becomes of a file that goes beyond them. A number is never cut or capped,
// as that would read one object as another: a file that defines an object
// numbered beyond the range is refused, and a reference beyond it names no
// object. A generation beyond 65535 is read as 65535 on the object and on
// every reference to it alike, so that the two still meet.

#include <cstdint>
#include <limits>
#include <string_view>

#include "errors/error.h"

namespace corvel::cos {

inline constexpr std::uint64_t kMaxObjectNumber = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t kMaxGeneration = std::numeric_limits<std::uint16_t>::max();

// The refusal of a file that defines an object numbered `number` (as the
// file writes it; a hostile run of digits is cut), beyond kMaxObjectNumber.
Error object_number_beyond(std::string_view number);
bool is_object_number_beyond(const Error& error);

// A generation as an Id keeps it.
constexpr std::uint16_t kept_generation(std::uint64_t generation) {
  return static_cast<std::uint16_t>(generation < kMaxGeneration ? generation : kMaxGeneration);
}

}  // namespace corvel::cos
