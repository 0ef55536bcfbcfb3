#pragma once
// The decode parameters of one filter of a stream's filter chain, as read
// from its /DecodeParms entry.

#include <cstdint>
#include <string>

#include "errors/result.h"

namespace corvel::cos {

class Dictionary;
class Object;
class Resolver;

struct DecodeParms {
  std::uint32_t predictor = 1;
  std::uint32_t bits_per_component = 8;
  std::uint32_t colors = 1;
  std::uint32_t columns = 1;
  bool early_change = true;

  // Reads the five keys; each one that is missing or unusable keeps its
  // default, silently. /EarlyChange is off only when it reads as 0.
  static DecodeParms from_dictionary(const Resolver& resolver, const Dictionary& dictionary);
  // A dictionary, a reference to one (followed), or null for the defaults;
  // anything else fails after a warning.
  static Result<DecodeParms> from_object(const Resolver& resolver, const Object& object);

  // "DecodeParms { predictor: 12, bits_per_component: 8, colors: 1,
  // columns: 5, early_change: true }", for messages.
  std::string debug() const;
};

}  // namespace corvel::cos
