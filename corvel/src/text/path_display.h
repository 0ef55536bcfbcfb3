#pragma once
// File paths in messages.

#include <filesystem>
#include <string>

namespace corvel {

// A path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string path_display(const std::filesystem::path& path);

// A path as an error names it: as path_display shows it, unless it is longer
// than any path the system opens; such a text was pasted by mistake and is
// quoted in part, as quote_text does.
std::string path_in_message(const std::filesystem::path& path);

}  // namespace corvel
