/*
 * Writes a text to standard output and flushes it, turning a failure of either step into an error
 * built from errno.
 */
#include "console/console_out.h"

#include <errno.h>

#include <cstdio>

namespace cli {

corvel::Result<void> print(std::string_view text) {
  // Cleared so an older failure is not reported; EIO serves when neither call sets a value.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) != 0 || !written) {
    std::clearerr(stdout);
    return corvel::Error::from_errno(errno != 0 ? errno : EIO)
        .context("Writing to standard output");
  }
  return corvel::ok();
}

}  // namespace cli
