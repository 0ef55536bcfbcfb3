/*
 * Holds the parts of the key-path walk that do not depend on the edit's type: writing back,
 * tracing and errors.
 */
#include "cos/mutation/path_mutate.h"

namespace corvel::cos {

void store_object(Document& doc, Id id, Object object, MutateOptions options) {
  if (options.update) {
    doc.update_object_once(id, std::move(object));
  } else {
    doc.set_object(id, std::move(object));
  }
}

namespace mutate_detail {

void trace_mutating(const Path& path) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kLogTarget, "mutating " + path.display());
  }
}

Error empty_path_error() {
  return Error::io(ErrorKind::InvalidInput, "a path to change needs at least one key");
}

// Also returned when a chain reaches kMaxReferenceHops, so it can name a long chain that never
// repeats.
Error reference_cycle_error(Id id) {
  return Error::io(ErrorKind::InvalidData, "references run in a circle through " + id.to_string());
}

}  // namespace mutate_detail
}  // namespace corvel::cos
