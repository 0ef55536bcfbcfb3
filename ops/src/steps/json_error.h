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
#include <vector>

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
  // The reader's text, position included: the innermost text of the error.
  const std::string& message() const { return message_; }
  // The error as the rest of the program carries it: the reader's text with
  // the places around it as contexts, the outermost first.
  corvel::Error to_error() const;

  // Says where the fault lies (the step, the key) around the reader's text.
  void add_context(std::string text) { contexts_.push_back(std::move(text)); }
  // Puts `where` and ": " before the outermost context, or adds `where` as
  // the outermost context when there is none.
  void prefix_place(std::string_view where);

  // A required key that is absent: the step's unknown keys may be its
  // misspelling.
  JsonError&& missing_key() && {
    missing_key_ = true;
    return std::move(*this);
  }
  bool is_missing_key() const { return missing_key_; }

  // What the value should have been, in plain words ("a whole number"),
  // for a reader's type word that does not say it; empty when it does.
  JsonError&& wanting(std::string_view words) && {
    wanted_ = std::string(words);
    return std::move(*this);
  }
  const std::string& wanted() const { return wanted_; }

  // The fault lies inside a record that a key holds: what is missing or
  // wanted there is not what the key itself lacks or takes.
  void leave_record() {
    wanted_.clear();
    missing_key_ = false;
  }

 private:
  JsonError(JsonErrorCategory category, std::string message, std::optional<corvel::Error> io)
      : category_(category), message_(std::move(message)), io_(std::move(io)) {}

  JsonErrorCategory category_;
  std::string message_;
  std::optional<corvel::Error> io_;
  std::vector<std::string> contexts_;  // the innermost first
  bool missing_key_ = false;
  std::string wanted_;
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
