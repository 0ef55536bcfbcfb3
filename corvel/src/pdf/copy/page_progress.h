#pragma once
// The progress callback of the page loops that copy or import pages: told
// each page's 0-based index before the page is handled.

#include <cstdint>
#include <functional>

namespace corvel::pdf {

using PageProgress = std::function<void(std::uint64_t)>;

}  // namespace corvel::pdf
