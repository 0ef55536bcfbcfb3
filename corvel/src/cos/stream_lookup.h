#pragma once
// Private to the stream reader: the two one-key numeric lookups it needs
// (/Length as u64, the decode parameters as u32). They follow the typed path
// lookup's rules and log lines and give way to it once it is in the library.

#include <cstdint>
#include <string_view>

#include "result.h"

namespace corvel::cos {

class Dictionary;
class Resolver;

namespace detail {

Result<std::uint32_t> lookup_u32(const Resolver& resolver, const Dictionary& dictionary,
                                 std::string_view key);
Result<std::uint64_t> lookup_u64(const Resolver& resolver, const Dictionary& dictionary,
                                 std::string_view key);

}  // namespace detail
}  // namespace corvel::cos
