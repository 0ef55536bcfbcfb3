#pragma once
// Edits of the value at the end of a key path, each run by the mutation
// walk (edit(Document&, Object&)): those that turn the blank page of a new
// one-page document into a page showing an image, and the one that readies
// an attachment tree.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/geometry/rectangle.h"
#include "errors/result.h"

namespace corvel::pdf {

// Replaces the value by the rectangle as a four-number array.
struct ReplaceWithRectangle {
  Rectangle rectangle;
  Result<void> operator()(cos::Document& doc, cos::Object& value) const;
};

// Replaces the value by the number.
struct ReplaceWithNumber {
  std::int32_t number;
  Result<void> operator()(cos::Document& doc, cos::Object& value) const;
};

// Makes the value a dictionary and stores the stream as a new object under
// `name` in it, replacing any earlier entry.
struct InsertNewObject {
  cos::Stream stream;
  std::string_view name;
  Result<void> operator()(cos::Document& doc, cos::Object& value);
};

// Replaces the value by a reference to a new, uncompressed content stream
// "{width} 0 0 {height} 0 0 cm /{name} Do", which draws the image over the
// whole page.
struct SetImageContent {
  std::uint32_t width;
  std::uint32_t height;
  std::string_view name;
  Result<void> operator()(cos::Document& doc, cos::Object& value) const;
};

// Makes the value an array; an array stays as it is.
struct EnsureArray {
  Result<void> operator()(cos::Document& doc, cos::Object& value) const;
};

// The text SetImageContent writes.
std::string image_content(std::uint32_t width, std::uint32_t height, std::string_view name);

}  // namespace corvel::pdf
