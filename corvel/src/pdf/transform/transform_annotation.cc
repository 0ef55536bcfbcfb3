#include "pdf/transform/transform_annotation.h"

#include <cmath>
#include <optional>
#include <string>

#include "logging/log.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kTarget = "corvel::pdf::pages";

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

// An appearance that names a missing object reads as null: it is made null,
// so no new object that later takes the number passes for the appearance.
// A page the step leaves alone keeps it, without a word.
Result<void> drop_if_missing(ScopedMapping& mapping, cos::Object& appearance,
                             std::string_view what) {
  const std::optional<cos::Id> id = appearance.as_ref();
  if (!id || mapping.holding()) return ok();
  Result<cos::Object> target = mapping.doc().get_object(*id);
  if (!target) return std::move(target).error();
  if (!target->is_null()) return ok();
  if (logging::enabled(logging::Level::Warn)) {
    logging::warn(kTarget, std::string(what) + " refers to " + id->to_string() +
                               ", which is missing; read as null, nothing of it is mapped");
  }
  appearance = cos::Object();
  return ok();
}

Result<void> map_normal_appearance(ScopedMapping& mapping, cos::Object& normal,
                                   const std::string& what) {
  Result<void> present = drop_if_missing(mapping, normal, what);
  if (!present) return present;
  return mapping.map(normal, [&mapping, &what](cos::Object& value) -> Result<void> {
    if (value.as_stream() != nullptr) return concat_appearance_matrix(mapping, value);
    // A dictionary of appearance states (on and off): each state moves.
    if (cos::Dictionary* states = value.as_dictionary()) {
      for (auto& [state, appearance] : *states) {
        std::string shown;
        state.render_append(shown);
        Result<void> there = drop_if_missing(mapping, appearance, what + " " + shown);
        if (!there) return there;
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

Result<void> transform_annotation(ScopedMapping& mapping, cos::Object& annotation,
                                  std::string_view name) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kTarget, "Annotation: " + annotation.fmt_display());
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
    const std::string what = std::string(name) + ": /AP /N";
    Result<void> mapped = mapping.map(*ap, [&mapping, &what](cos::Object& value) -> Result<void> {
      cos::Dictionary* appearances = value.as_dictionary();
      if (appearances == nullptr) return ok();
      cos::Object* normal = appearances->get_mut("N");
      if (normal == nullptr) return ok();
      return map_normal_appearance(mapping, *normal, what);
    });
    if (!mapped) return mapped;
  }

  if (height && !dict->contains("OH")) {
    dict->insert(cos::Name::from_bytes("OH"), cos::Object::number(*height));
  }
  return ok();
}

}  // namespace corvel::pdf
