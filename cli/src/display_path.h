#pragma once
// Paths in messages: the bytes as given, with every sequence that is not
// valid UTF-8 replaced by U+FFFD, so an error text is always valid text.

#include <string>
#include <string_view>

namespace cli {

std::string display_path(std::string_view path);

}  // namespace cli
