#pragma once
// The usage errors the program words itself rather than leave to the parser:
// a command that does not exist, arguments no command takes (in the order
// they were given) and an impose command without an input file. Each is the
// first line of the error; the parser adds its "Run with --help" line.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// The command `word` was most likely meant as: one whose name it begins
// (three characters at least), else one at most two edits away (a character
// added, left out, changed, or two neighbours swapped; letter case aside),
// the nearest and, among equals, the first in `commands`. None when no
// command is that close.
std::optional<std::string> nearest_command(std::string_view word,
                                           std::span<const std::string> commands);

// "Unknown command "imposee"; did you mean "impose"?" (with a near command;
// "Unknown command "frob"." without), then on a line of its own "The
// commands are ...", the commands in their order.
std::string unknown_command_message(std::string_view word, std::span<const std::string> commands);

// "The following argument was not expected: --bogus", several in the order
// they were given, each made one line of text.
std::string unexpected_arguments_message(std::span<const std::string> arguments);

// An impose command that names no file to impose.
std::string missing_input_message();

}  // namespace cli
