#include "errors/refuse.h"

#include "logging/log.h"

namespace corvel {

Error refuse(std::string_view target, std::string text) {
  // The copy of the text is only made for a sink that takes it.
  if (logging::enabled(logging::Level::Warn)) logging::warn(target, text);
  return Error::io(ErrorKind::InvalidInput, std::move(text));
}

}  // namespace corvel
