/*
 * Resolves an object to a stream and passes its decoded data to the sink piece by piece, without
 * gathering it first.
 */
#include "pdf/copy/copy_stream.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "cos/lookup/reference_hops.h"

namespace corvel::pdf {

Result<void> copy_stream(const cos::Document& doc, const cos::Object& object, ByteSink& sink) {
  std::optional<cos::Object> fetched;
  const cos::Object* current = &object;
  for (std::size_t hops = 0; current->as_ref(); ++hops) {
    // Tested before each fetch, so a chain of exactly the limit still passes, while a loop such as
    // 5 to 6 to 5 ends in this error.
    if (hops == kMaxReferenceHops) {
      return Error::io(ErrorKind::InvalidData,
                       "reference chain longer than " + std::to_string(kMaxReferenceHops) +
                           " at " + object.as_ref()->to_string());
    }
    Result<cos::Object> next = doc.get_object(*current->as_ref());
    if (!next) return std::move(next).error();
    // `fetched` owns what `current` points to and must live until the stream is written.
    fetched = std::move(*next);
    current = &*fetched;
  }
  const cos::Stream* stream = current->as_stream();
  if (stream == nullptr) return Error::io(ErrorKind::InvalidData);
  return doc.with_decoded_stream("copy_stream()", *stream,
                                 [&sink](std::string_view piece) { return sink.write(piece); });
}

}  // namespace corvel::pdf
