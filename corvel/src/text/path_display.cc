#include "text/path_display.h"

#include "text/utf8.h"

namespace corvel {

std::string path_display(const std::filesystem::path& path) { return utf8_display(path.native()); }

}  // namespace corvel
