/*
 * Turns an annotation's appearance along with the cell it is drawn on. The streams named under /AP
 * are collected by id, and each has the turn multiplied into its /Matrix; a widget also has the
 * angle taken off its /MK /R. The caller's set of ids remembers which streams are done, so one set
 * has to serve all annotations that may share a stream.
 */
#include "imposition/turned_annotation.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "documents/page_copy.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/geometry/matrix.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;
using corvel::pdf::Matrix;

// The appearance streams an /AP entry names: one stream, or one per state.
std::vector<Id> appearance_streams(const Document& doc, const Object& entry) {
  std::vector<Id> streams;
  if (const std::optional<Id> id = entry.as_ref()) {
    // A reference can also lead to a dictionary of states, so only a stream is returned here; the
    // rest goes on below.
    const Object value = resolve_or_null(doc, entry);
    if (value.as_stream() != nullptr) return {*id};
  }
  const Object states = resolve_or_null(doc, entry);
  if (const Dictionary* dict = states.as_dictionary()) {
    for (const auto& [state, stream] : *dict) {
      if (const std::optional<Id> id = stream.as_ref()) streams.push_back(*id);
    }
  }
  return streams;
}

void turn_stream(Document& doc, Id id, const Matrix& turn) {
  auto fetched = doc.get_object(id);
  if (!fetched) return;
  corvel::cos::Stream* stream = fetched->as_stream();
  if (stream == nullptr) return;
  Matrix old;
  if (const Object* value = stream->dictionary.get("Matrix")) {
    if (auto m = Matrix::from_object(doc, *value)) old = *m;
  }
  // The old matrix first, then the turn.
  stream->dictionary.set("Matrix", corvel::pdf::matrix_object(Matrix::concat(turn, old)));
  doc.set_object(id, std::move(*fetched));
}

// A widget's /MK /R counts counter-clockwise, as its appearance is
// turned on its page.
void turn_characteristics(const Document& doc, Dictionary& annotation, int degrees) {
  const Object* stored = annotation.get("MK");
  Object characteristics = stored != nullptr ? resolve_or_null(doc, *stored) : Object(Dictionary());
  Dictionary* dict = characteristics.as_dictionary();
  if (dict == nullptr) return;
  double rotation = 0;
  if (const Object* r = dict->get("R")) rotation = resolve_or_null(doc, *r).as_number().value_or(0);
  // The inner remainder may be negative, so a full turn is added before reducing again: /R 0
  // turned by 90 gives -90, then 270.
  const double turned = std::fmod(std::fmod(rotation - degrees, 360) + 360, 360);
  dict->set("R", Object::number(turned + 0.0));
  annotation.set("MK", std::move(characteristics));
}

}  // namespace

// Only signs and exact zeros count, so scale does not matter: (0, -2, 2, 0) is 90, while the
// mirroring (-1, 0, 0, 1) gives -1.
int quarter_turn_of(double a, double b, double c, double d) {
  if (a > 0 && d > 0 && b == 0 && c == 0) return 0;
  if (a == 0 && d == 0 && b < 0 && c > 0) return 90;
  if (a < 0 && d < 0 && b == 0 && c == 0) return 180;
  if (a == 0 && d == 0 && b > 0 && c < 0) return 270;
  return -1;
}

void turn_annotation(Document& doc, Dictionary& annotation, int degrees, std::set<Id>& turned) {
  // This also takes the -1 of quarter_turn_of, for which nothing is turned.
  if (degrees <= 0) return;
  const Matrix turn = Matrix::rotation(degrees);
  if (const Object* ap = annotation.get("AP")) {
    const Object appearances = resolve_or_null(doc, *ap);
    if (const Dictionary* dict = appearances.as_dictionary()) {
      for (const char* key : {"N", "R", "D"}) {
        const Object* entry = dict->get(key);
        if (entry == nullptr) continue;
        for (const Id id : appearance_streams(doc, *entry)) {
          // A stream shared by two states or annotations must turn once; a second pass would make
          // 90 degrees 180.
          if (turned.insert(id).second) turn_stream(doc, id, turn);
        }
      }
    }
  }
  if (corvel::pdf::is_widget(annotation)) turn_characteristics(doc, annotation, degrees);
}

}  // namespace ops
