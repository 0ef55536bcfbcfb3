#include "pdf/transform/transform_annotation.h"

#include <cmath>
#include <optional>

#include "logging/log.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

namespace {

// The appearance's /Matrix followed by the page's.
Result<void> concat_appearance_matrix(ScopedMapping& mapping, cos::Object& appearance) {
  cos::Stream* stream = appearance.as_stream();
  if (stream == nullptr) return ok();
  cos::Dictionary& dict = stream->dictionary;
  Matrix old = Matrix::identity();
  if (const cos::Object* stored = dict.get("Matrix")) {
    Result<Matrix> read = Matrix::from_object(mapping.doc(), *stored);
    if (read) old = *read;
  }
  dict.insert(cos::Name::from_bytes("Matrix"),
              matrix_object(Matrix::concat(mapping.matrix(), old)));
  return ok();
}

Result<void> map_normal_appearance(ScopedMapping& mapping, cos::Object& normal) {
  return mapping.map(normal, [&mapping](cos::Object& value) -> Result<void> {
    if (value.as_stream() != nullptr) return concat_appearance_matrix(mapping, value);
    // A dictionary of appearance states (on and off): each state moves.
    if (cos::Dictionary* states = value.as_dictionary()) {
      for (auto& [state, appearance] : *states) {
        Result<void> mapped = mapping.map(appearance, [&mapping](cos::Object& stream) {
          return concat_appearance_matrix(mapping, stream);
        });
        if (!mapped) return mapped;
      }
    }
    return ok();
  });
}

}  // namespace

Result<void> transform_annotation(ScopedMapping& mapping, cos::Object& annotation) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace("corvel::pdf::pages", "Annotation: " + annotation.fmt_display());
  }
  cos::Dictionary* dict = annotation.as_dictionary();
  if (dict == nullptr) return ok();

  std::optional<double> height = 0.0;
  if (cos::Object* rect = dict->get_mut("Rect")) {
    Result<void> moved = mapping.map(*rect, [&](cos::Object& value) -> Result<void> {
      Result<Rectangle> read = Rectangle::from_object(mapping.doc(), value);
      if (!read) return std::move(read).error();
      height = std::fabs(read->y1 - read->y0);
      value = rectangle_object(read->transform(mapping.matrix()));
      return ok();
    });
    if (!moved) height.reset();
  }

  if (cos::Object* ap = dict->get_mut("AP")) {
    Result<void> mapped = mapping.map(*ap, [&mapping](cos::Object& value) -> Result<void> {
      cos::Dictionary* appearances = value.as_dictionary();
      if (appearances == nullptr) return ok();
      cos::Object* normal = appearances->get_mut("N");
      if (normal == nullptr) return ok();
      return map_normal_appearance(mapping, *normal);
    });
    if (!mapped) return mapped;
  }

  if (height && !dict->contains("OH")) {
    dict->insert(cos::Name::from_bytes("OH"), cos::Object::number(*height));
  }
  return ok();
}

}  // namespace corvel::pdf
