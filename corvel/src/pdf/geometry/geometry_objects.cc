/*
 * Turns rectangles and matrices into PDF number arrays; both helpers that store a rectangle in a
 * dictionary go through rectangle_object, so its corners are written in order.
 */
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

cos::Object rectangle_object(const Rectangle& rect) {
  // An inverted rectangle has its corners swapped back: 5, 0, 3, 2 is written as [3 0 5 2].
  const Rectangle n = Rectangle::from_corners(rect.x0, rect.y0, rect.x1, rect.y1);
  return cos::Array{cos::Object::number(n.x0), cos::Object::number(n.y0),
                    cos::Object::number(n.x1), cos::Object::number(n.y1)};
}

cos::Object matrix_object(const Matrix& m) {
  return cos::Array{cos::Object::number(m.a), cos::Object::number(m.b), cos::Object::number(m.c),
                    cos::Object::number(m.d), cos::Object::number(m.e), cos::Object::number(m.f)};
}

cos::Object annotation_object(AnnotationRecord record) {
  if (record.rect) {
    // Must come before the dictionary is moved out below.
    record.dictionary.insert(cos::Name::from_bytes("Rect"), rectangle_object(*record.rect));
  }
  return cos::Object(std::move(record.dictionary));
}

std::optional<cos::Object> set_rectangle(cos::Dictionary& dict, std::string_view key,
                                         const Rectangle& rect) {
  return dict.insert(cos::Name::from_bytes(key), rectangle_object(rect));
}

}  // namespace corvel::pdf
