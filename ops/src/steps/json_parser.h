#pragma once
// Checks and parses a whole JSON text into a JsonValue, with the syntax
// messages the steps file's users see ("expected value", "EOF while parsing a
// list", "trailing characters", ...) followed by " at line L column C".
// Parsing keeps its own stack of open containers, never recursing, and
// refuses nesting deeper than kMaxJsonDepth.

#include <cstddef>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "steps/json_error.h"
#include "steps/json_value.h"

namespace ops {

// Steps files nest a handful of levels; 127 levels (the outermost counted)
// leave generous room while keeping hostile texts from building towers.
inline constexpr std::size_t kMaxJsonDepth = 127;

// A steps file is a few kilobytes; 64 MiB is far beyond any real one and
// keeps a runaway standard input from exhausting memory.
inline constexpr std::size_t kMaxJsonTextBytes = std::size_t{64} << 20;

// One JSON value, then only white space (space, tab, line feed, carriage
// return) up to the end of the text.
JsonResult<JsonValue> parse_json(std::string_view text);

// Reads the source to its end. A read failure or a text above `max_bytes`
// is an Io-class error.
JsonResult<std::string> read_json_text(corvel::ByteSource& source,
                                       std::size_t max_bytes = kMaxJsonTextBytes);

}  // namespace ops
