#pragma once
// File paths in messages.

#include <filesystem>
#include <string>

namespace corvel {

// A path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string path_display(const std::filesystem::path& path);

}  // namespace corvel
