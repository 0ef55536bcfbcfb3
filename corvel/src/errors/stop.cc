/*
 * Prints by length, since a string_view need not end in a null, then aborts.
 */
#include "errors/stop.h"

#include <cstdio>
#include <cstdlib>

namespace corvel {

void stop(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace corvel
