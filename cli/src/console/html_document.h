#pragma once
// Shows an HTML page: writes it to a new temporary file and opens that file
// with the desktop's default handler.

#include <filesystem>
#include <string_view>

#include "errors/result.h"

namespace cli {

// Creates a new file ".tmpXXXXXX.html" in the user's temporary folder
// (exclusively: an existing file is never reused) and writes `html` into it.
// The file is left behind on purpose: the viewer reads it after we exit.
corvel::Result<std::filesystem::path> write_temporary_html(std::string_view html);

// Runs the desktop's opener on `path` (no shell in between) and waits for it.
corvel::Result<void> open_with_default_handler(const std::filesystem::path& path);

// Both of the above, printing "Opening " and the path in between. When the
// opener cannot be started or fails, the file is removed again.
corvel::Result<void> show_html_document(std::string_view html);

}  // namespace cli
