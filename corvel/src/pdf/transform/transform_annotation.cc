/*
 * Moves an annotation in place when its page is transformed, by one of two routes.
 * transform_annotation maps /Rect and changes the /Matrix of the normal appearance streams,
 * handing each to ScopedMapping::map. turn_annotation instead works out the rectangle, cut where
 * needed, computes its new box, and has Redrawing point /AP at new forms made for that box;
 * without a readable /Rect it falls back to the first route. Both write /OH only where it is
 * absent, so the height from before the first move outlasts later ones.
 */
#include "pdf/transform/transform_annotation.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "logging/log.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/annotations/appearance_fit.h"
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
  // The order counts, since matrix products do not commute. With a stored scale by 2 and a page
  // move of 10, x = 3 goes to 6 and then to 16; the other way round it would land at 26.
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
  // A failed read is passed on, not taken for a missing object: only a lookup that succeeds and
  // yields null drops the reference.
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
  // Checked ahead of the mapping, so a missing appearance is already null when the callback sees
  // it and falls through to the plain ok() at its end.
  Result<void> present = drop_if_missing(mapping, normal, what);
  if (!present) return present;
  return mapping.map(normal, [&mapping, &what](cos::Object& value) -> Result<void> {
    if (value.as_stream() != nullptr) return concat_appearance_matrix(mapping, value);
    // A dictionary of appearance states (on and off): each state moves.
    if (cos::Dictionary* states = value.as_dictionary()) {
      // Iterated by reference, because both the dropping of a missing state and the mapping change
      // the entry inside this dictionary.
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

// The annotation flag that keeps an annotation upright when its page turns.
constexpr std::int64_t kNoRotate = 16;

// Reads /F through a reference if need be; an absent, unreadable or out-of-range value counts as
// not set, so the annotation turns with its page. For example, 20 is 16 + 4 and gives true, while
// 4 gives false.
bool no_rotate(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* flags = dict.get("F");
  if (flags == nullptr) return false;
  Result<cos::Object> value = doc.resolve(*flags);
  if (!value) return false;
  const std::optional<double> number = value->as_number();
  // The range is checked before the cast, since converting a NaN or a double too large for the
  // integer type is undefined in C++.
  if (!number || !std::isfinite(*number) || *number < 0 || *number > 4294967295.0) return false;
  return (static_cast<std::int64_t>(*number) & kNoRotate) != 0;
}

// What a turned annotation's appearances become: each stream replaced by
// a new form that redraws it (`done` keeps a stream named twice to one
// form); a value that is no stream stays, and one that names a missing
// object becomes null, as in a move.
class Redrawing {
 public:
  Redrawing(ScopedMapping& mapping, std::string what, const Rectangle& rect, const Rectangle& box,
            const Matrix& after, const std::optional<Rectangle>& clip)
      : mapping_(mapping), what_(std::move(what)), rect_(rect), box_(box), after_(after),
        clip_(clip) {}

  // Returns the new value for one /AP key and leaves the old one untouched. States come back as a
  // direct dictionary, even where the old one was a separate object, so others that refer to that
  // object see no change.
  cos::Object entry(const cos::Object& value, std::string_view key) {
    const std::string what = what_ + " /" + std::string(key);
    Result<cos::Object> resolved = mapping_.doc().resolve(value);
    if (!resolved) return value;
    const cos::Dictionary* states = resolved->as_dictionary();
    if (states == nullptr) return stream(value, what);
    cos::Dictionary redrawn;
    for (const auto& [state, appearance] : *states) {
      std::string shown;
      state.render_append(shown);
      redrawn.insert(state, stream(appearance, what + " " + shown));
    }
    return cos::Object(std::move(redrawn));
  }

 private:
  cos::Object stream(const cos::Object& value, const std::string& what) {
    const std::optional<cos::Id> old = value.as_ref();
    if (!old) return value;
    if (const auto found = done_.find(*old); found != done_.end()) return cos::Object(found->second);
    cos::Object present = value;
    // Two cases end here: a missing target has made `present` null, while a failed lookup has left
    // it equal to `value`, so the old reference is kept.
    if (!drop_if_missing(mapping_, present, what) || present.is_null()) return present;
    const std::optional<cos::Id> made =
        redrawn_appearance(mapping_.doc(), *old, rect_, box_, after_, clip_);
    // Without a new form the old reference stays. Nothing is recorded in done_, so a second
    // mention of the same stream tries again.
    if (!made) return value;
    done_.emplace(*old, *made);
    return cos::Object(*made);
  }

  ScopedMapping& mapping_;
  std::string what_;
  Rectangle rect_;
  Rectangle box_;
  Matrix after_;
  std::optional<Rectangle> clip_;
  // Old stream to new form, for one annotation only: a form is made for this rectangle and box, so
  // another annotation naming the same stream needs its own.
  std::map<cos::Id, cos::Id> done_;
};

}  // namespace

// Compares with exact zeros, so a quarter turn whose sine or cosine left a tiny remainder gives
// false. {0, 1, -1, 0} passes and a turn by 45 degrees does not; the move in e and f plays no
// part.
bool keeps_axes(const Matrix& matrix) {
  return (matrix.b == 0 && matrix.c == 0) || (matrix.a == 0 && matrix.d == 0);
}

Result<ClipReach> turn_annotation(ScopedMapping& mapping, cos::Object& annotation,
                                  const Rectangle& visible, std::string_view name) {
  cos::Dictionary* dict = annotation.as_dictionary();
  if (dict == nullptr) return ClipReach::Inside;
  cos::Document& doc = mapping.doc();
  const cos::Object* stored = dict->get("Rect");
  std::optional<Rectangle> read;
  if (stored != nullptr) {
    if (Result<Rectangle> rect = Rectangle::from_object(doc, *stored)) read = *rect;
  }
  if (!read) {
    Result<void> moved = transform_annotation(mapping, annotation, name);
    if (!moved) return std::move(moved).error();
    return ClipReach::Inside;
  }
  const Rectangle rect = *read;
  const ClipReach reach = reach_of(rect, visible);
  if (reach == ClipReach::Outside) return reach;
  // With a visible box from x = 0 to 100, a rectangle from 80 to 120 is cut to 80 to 100. `rect`
  // itself stays whole, as the redrawing and /OH need the uncut one.
  const Rectangle cut = reach == ClipReach::Across ? rect.intersect(visible) : rect;
  const bool upright = no_rotate(doc, *dict);
  Matrix after = mapping.matrix();
  if (upright) {
    const Matrix& turn = mapping.matrix();
    // A pure move, measured at the upper-left corner. If the turn takes (10, 40) to (60, 15), the
    // move is (50, -25), and a rectangle 10 20 110 40 becomes 60 -5 160 15, its size unchanged.
    after = Matrix{1, 0, 0, 1, turn.map_x(rect.x0, rect.y1) - rect.x0,
                   turn.map_y(rect.x0, rect.y1) - rect.y1};
  }
  const Rectangle box = cut.transform(after);
  // An upright annotation that is not cut keeps its size, so its stored appearances still fit the
  // moved /Rect and need no new forms.
  if (!(upright && reach == ClipReach::Inside)) {
    if (const cos::Object* ap = dict->get("AP")) {
      Result<cos::Object> appearances = doc.resolve(*ap);
      if (appearances && appearances->as_dictionary() != nullptr) {
        Redrawing redrawing(mapping, std::string(name) + ": /AP", rect, box, after,
                            reach == ClipReach::Across ? std::optional<Rectangle>(visible)
                                                       : std::nullopt);
        cos::Dictionary redrawn;
        for (const auto& [key, entry] : *appearances->as_dictionary()) {
          const std::string_view shown = key.as_bytes();
          redrawn.insert(key, shown == "N" || shown == "R" || shown == "D"
                                  ? redrawing.entry(entry, shown)
                                  : entry);
        }
        // Set only once `redrawn` is complete, because this replaces the entry `ap` points to.
        // Keys other than /N, /R and /D were carried over as they stood.
        dict->set("AP", cos::Object(std::move(redrawn)));
      }
    }
  }
  dict->set("Rect", rectangle_object(box));
  if (!dict->contains("OH")) dict->set("OH", cos::Object::number(std::fabs(rect.y1 - rect.y0)));
  return reach;
}

Result<void> transform_annotation(ScopedMapping& mapping, cos::Object& annotation,
                                  std::string_view name) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kTarget, "Annotation: " + annotation.fmt_display());
  }
  cos::Dictionary* dict = annotation.as_dictionary();
  if (dict == nullptr) return ok();

  // Empty means the rectangle could not be mapped, and then no /OH is written; the starting 0 is
  // what an annotation without /Rect records.
  std::optional<double> height = 0.0;
  if (cos::Object* rect = dict->get_mut("Rect")) {
    Result<void> moved = mapping.map(*rect, [&](cos::Object& value) -> Result<void> {
      Result<Rectangle> read = Rectangle::from_object(mapping.doc(), value);
      if (!read) return std::move(read).error();
      height = std::fabs(read->y1 - read->y0);
      // Assigned only after the read succeeded and the old height was taken, so a malformed
      // rectangle is left as it was.
      value = rectangle_object(read->transform(mapping.matrix()));
      return ok();
    });
    // The failure ends here on purpose: the appearance below is still mapped, unlike a failure
    // there, which is returned.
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
