#include "steps/json_error.h"

namespace ops {

JsonError JsonError::at(JsonErrorCategory category, std::string_view message, TextPos pos) {
  std::string text(message);
  text += " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
  return JsonError(category, std::move(text), std::nullopt);
}

JsonError JsonError::io(corvel::Error error) {
  std::string text = error.render();
  return JsonError(JsonErrorCategory::Io, std::move(text), std::move(error));
}

corvel::Error JsonError::to_error() const {
  if (io_) return *io_;
  const corvel::ErrorKind kind = category_ == JsonErrorCategory::Eof
                                     ? corvel::ErrorKind::UnexpectedEof
                                     : corvel::ErrorKind::InvalidData;
  return corvel::Error::io(kind, message_);
}

}  // namespace ops
