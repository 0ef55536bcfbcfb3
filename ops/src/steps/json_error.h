#pragma once
// The failure of reading JSON text, with the class of fault that callers act
// on: a data error (well-formed text of the wrong shape) lets the steps-file
// reader try the second shape of the file; every other class ends the read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "errors/error.h"
#include "errors/result.h"

namespace ops {

enum class JsonErrorCategory : std::uint8_t {
  Data,    // well-formed text that does not fit the expected shape or types
  Syntax,  // malformed text, trailing characters, too deep nesting
  Eof,     // the text ends inside a value
  Io,      // the source could not be read
};

// A place in the text: 1-based line, byte column within the line (0 before
// the first byte of a line).
struct TextPos {
  std::size_t line = 1;
  std::size_t column = 0;
  bool operator==(const TextPos&) const = default;
};

class JsonError {
 public:
  // A fault of the text; the message gets " at line L column C".
  static JsonError at(JsonErrorCategory category, std::string_view message, TextPos pos);
  // The source failed; its error is kept whole.
  static JsonError io(corvel::Error error);

  JsonErrorCategory category() const { return category_; }
  bool is_data() const { return category_ == JsonErrorCategory::Data; }
  // The full text, position included.
  const std::string& message() const { return message_; }
  // The error as the rest of the program carries it.
  corvel::Error to_error() const;

 private:
  JsonError(JsonErrorCategory category, std::string message, std::optional<corvel::Error> io)
      : category_(category), message_(std::move(message)), io_(std::move(io)) {}

  JsonErrorCategory category_;
  std::string message_;
  std::optional<corvel::Error> io_;
};

// A value or a JsonError, which keeps its category (data, syntax, end of
// input, input/output) until the caller turns it into a corvel::Error.
template <class T>
using JsonResult = corvel::Result<T, JsonError>;

// The success of a reading step that yields nothing.
struct JsonOk {};
using JsonStatus = JsonResult<JsonOk>;
inline JsonStatus json_ok() { return JsonOk{}; }

}  // namespace ops
