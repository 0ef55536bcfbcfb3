#pragma once
// A rectangle in PDF user space: lower-left and upper-right corners. Every
// way of making one from outside data normalises it; only intersect can
// give an inverted rectangle (when the two do not overlap).

#include <cmath>
#include <optional>
#include <string>

#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "errors/result.h"

namespace corvel::pdf {

struct Matrix;

// The smaller and the larger of two coordinates; a value that is not a
// number gives way to the other, and of two equal values the first wins.
inline double geometry_min(double p, double q) { return (std::isnan(p) || q < p) ? q : p; }
inline double geometry_max(double p, double q) { return (std::isnan(p) || q > p) ? q : p; }

struct Rectangle {
  double x0 = 0;  // lower-left
  double y0 = 0;
  double x1 = 0;  // upper-right
  double y1 = 0;

  static Rectangle from_corners(double ax, double ay, double bx, double by) {
    return {geometry_min(ax, bx), geometry_min(ay, by), geometry_max(ax, bx), geometry_max(ay, by)};
  }
  // An array of four numbers (a reference is followed, also for elements).
  // Null, another kind or a reference that cannot be fetched give a type
  // mismatch with expected "Rectangle"; an array of another length an
  // invalid-data error.
  static Result<Rectangle> from_object(const cos::Resolver& resolver, const cos::Object& object);
  // Whether from_object would read `object` as a rectangle; asked quietly.
  static bool is_rectangle(const cos::Resolver& resolver, const cos::Object& object);
  // The object of a lookup, or its error unchanged.
  static Result<Rectangle> from_lookup(const cos::Resolver& resolver, Result<cos::Object> lookup);

  double width() const;
  double height() const;
  Rectangle union_with(const Rectangle& other) const;
  // Not normalised: two rectangles that do not overlap give an inverted one.
  Rectangle intersect(const std::optional<Rectangle>& other) const;
  bool is_inverted() const { return x0 > x1 || y0 > y1; }
  // The bounding box of the four corners mapped by `m`.
  Rectangle transform(const Matrix& m) const;
  // "x y width height" in the number form of page content (lower-left
  // corner, then the extent); invalid input for a coordinate that is not a
  // finite single-precision number.
  [[nodiscard]] Result<void> write_xywh(std::string& out) const;

  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// A rectangle kept apart from the dictionary it will be stored in, with
// whether the annotation is a form field.
struct AnnotationRecord {
  std::optional<Rectangle> rect;
  cos::Dictionary dictionary;
  bool is_field = false;
  // The annotation's own object when /Annots refers to it: in the source
  // as read, and after an import the copy that other copied objects (a
  // field's /Kids, a popup's /Parent) already name, if any. Whoever puts
  // the annotation back stores it there, so those references reach it.
  std::optional<cos::Id> id;
};

}  // namespace corvel::pdf
