/*
 * Builds the faults of reading JSON, with their position in the text, gathers the places around
 * them, and converts the result into the error type the rest of the program carries.
 */
#include "steps/json_error.h"

namespace ops {

JsonError JsonError::at(JsonErrorCategory category, std::string_view message, TextPos pos) {
  std::string text(message);
  text += " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
  return JsonError(category, std::move(text), std::nullopt);
}

JsonError JsonError::io(corvel::Error error) {
  // Rendered first, because the error itself is moved away on the next line.
  std::string text = error.render();
  return JsonError(JsonErrorCategory::Io, std::move(text), std::move(error));
}

void JsonError::prefix_place(std::string_view where) {
  if (contexts_.empty()) {
    contexts_.emplace_back(where);
  } else {
    contexts_.back() = std::string(where) + ": " + contexts_.back();
  }
}

corvel::Error JsonError::to_error() const {
  if (io_) return *io_;
  const corvel::ErrorKind kind = category_ == JsonErrorCategory::Eof
                                     ? corvel::ErrorKind::UnexpectedEof
                                     : corvel::ErrorKind::InvalidData;
  corvel::Error error = corvel::Error::io(kind, message_);
  // Stored innermost first, so the context added last is the outermost.
  for (const std::string& context : contexts_) error.add_context(context);
  return error;
}

}  // namespace ops
