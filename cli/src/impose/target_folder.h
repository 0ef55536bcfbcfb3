#pragma once
// The folder a file of the command is made in, checked before the command
// does any work: a run of many minutes should not end in a folder that was
// never there.

#include <filesystem>
#include <string_view>

#include "errors/result.h"

namespace cli {

// The folder that will hold `file` takes a new file (every file of the
// command is made beside its name and then given it): it exists, is a
// folder, and the program may write and enter it. The refusal names
// `shown`, as the user wrote it, and its `role`: "Not writing S: <role>
// cannot be written in <folder>", the system's text as its cause.
corvel::Result<void> require_writable_folder(const std::filesystem::path& shown,
                                             const std::filesystem::path& file,
                                             std::string_view role);

}  // namespace cli
