/*
 * Makes paths printable, shortening those too long to open.
 */
#include "text/path_display.h"

#include <limits.h>

#include "text/quoted_text.h"
#include "text/utf8.h"

namespace corvel {

std::string path_display(const std::filesystem::path& path) { return utf8_display(path.native()); }

std::string path_in_message(const std::filesystem::path& path) {
  const std::string shown = path_display(path);
  // PATH_MAX counts the terminating null, so a path of exactly PATH_MAX bytes is already too long.
  if (path.native().size() < PATH_MAX) return shown;
  return quote_text(shown, "", "");
}

}  // namespace corvel
