// The geometry values of the page model as PDF arrays. Only their fields
// are read here, so the object layer needs nothing else of the page model.

#include "cos/objects/object.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace corvel::cos {

Object Object::from_rectangle(const pdf::Rectangle& rect) {
  const pdf::Rectangle n = pdf::Rectangle::from_corners(rect.x0, rect.y0, rect.x1, rect.y1);
  return Array{Object::number(n.x0), Object::number(n.y0), Object::number(n.x1),
               Object::number(n.y1)};
}

Object Object::from_matrix(const pdf::Matrix& m) {
  return Array{Object::number(m.a), Object::number(m.b), Object::number(m.c),
               Object::number(m.d), Object::number(m.e), Object::number(m.f)};
}

Object Object::from_rect_dictionary(pdf::AnnotationRecord record) {
  if (record.rect) record.dictionary.insert(Name::from_bytes("Rect"), from_rectangle(*record.rect));
  return Object(std::move(record.dictionary));
}

std::optional<Object> Dictionary::set_rectangle(std::string_view key, const pdf::Rectangle& rect) {
  return insert(Name::from_bytes(key), Object::from_rectangle(rect));
}

}  // namespace corvel::cos
