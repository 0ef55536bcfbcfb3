/*
 * Implements the edits that the path walk applies to the value it has reached. Some overwrite that
 * value outright, while others only make it a container of the right kind. New streams are added
 * as objects of their own and referred to.
 */
#include "pdf/edits/path_edits.h"

#include "cos/filters/stream.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

using cos::Object;

Result<void> ReplaceWithRectangle::operator()(cos::Document&, Object& value) const {
  value = rectangle_object(rectangle);
  return ok();
}

Result<void> ReplaceWithNumber::operator()(cos::Document&, Object& value) const {
  value = Object::number(number);
  return ok();
}

// Moves the stream out, so each instance can be run only once.
Result<void> InsertNewObject::operator()(cos::Document& doc, Object& value) {
  cos::Dictionary& dict = value.make_dictionary();
  const cos::Id id = doc.add_object(Object::from_stream(std::move(stream)));
  dict.set(name, Object(id));
  return ok();
}

// For 200, 100 and "Im0" this gives "200 0 0 100 0 0 cm /Im0 Do", scaling the unit square an image
// is drawn in.
std::string image_content(std::uint32_t width, std::uint32_t height, std::string_view name) {
  return std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /" +
         std::string(name) + " Do";
}

Result<void> SetImageContent::operator()(cos::Document& doc, Object& value) const {
  value = Object(doc.add_object(Object::from_stream(cos::new_stream(image_content(width, height, name)))));
  return ok();
}

Result<void> EnsureArray::operator()(cos::Document&, Object& value) const {
  value.make_array();
  return ok();
}

}  // namespace corvel::pdf
