/*
 * Reads rectangles from PDF objects, combines and maps them, and writes them as page content.
 * Reading leaves the reference chain and element checks to geometry_detail and then orders the
 * corners with from_corners. The combining methods work edge by edge through geometry_min and
 * geometry_max, so a NaN edge gives way to the other operand's.
 */
#include "pdf/geometry/rectangle.h"

#include <array>
#include <cmath>

#include "pdf/geometry/content_number.h"
#include "pdf/geometry/geometry_read.h"
#include "pdf/geometry/matrix.h"

namespace corvel::pdf {

namespace {

const geometry_detail::ShapeWords kRectangleWords{"Rectangle", "rectangle was null",
                                                  "expected a rectangle, found "};

Error rectangle_wrong_length() { return Error::io(ErrorKind::InvalidData); }

}  // namespace

Result<Rectangle> Rectangle::from_object(const cos::Resolver& resolver,
                                         const cos::Object& object) {
  auto n =
      geometry_detail::read_numbers(resolver, object, 4, kRectangleWords, &rectangle_wrong_length);
  if (!n) return std::move(n).error();
  return from_corners((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

bool Rectangle::is_rectangle(const cos::Resolver& resolver, const cos::Object& object) {
  return geometry_detail::holds_numbers(resolver, object, 4);
}

Result<Rectangle> Rectangle::from_lookup(const cos::Resolver& resolver,
                                         Result<cos::Object> lookup) {
  if (!lookup) return std::move(lookup).error();
  return from_object(resolver, *lookup);
}

// The absolute value hides inversion: x0 = 20 and x1 = 10 give 10, so only is_inverted tells a
// missing overlap from a real one.
double Rectangle::width() const { return std::fabs(x1 - x0); }
double Rectangle::height() const { return std::fabs(y1 - y0); }

Rectangle Rectangle::union_with(const Rectangle& other) const {
  // Expects both operands in corner order, since lower edges are compared only with lower edges
  // and upper with upper.
  return {geometry_min(x0, other.x0), geometry_min(y0, other.y0), geometry_max(x1, other.x1),
          geometry_max(y1, other.y1)};
}

Rectangle Rectangle::intersect(const std::optional<Rectangle>& other) const {
  // No other rectangle means no limit. Otherwise 0, 0, 10, 10 with 20, 0, 30, 10 gives 20, 0, 10,
  // 10, which is inverted.
  if (!other) return *this;
  return {geometry_max(other->x0, x0), geometry_max(other->y0, y0), geometry_min(other->x1, x1),
          geometry_min(other->y1, y1)};
}

Rectangle Rectangle::transform(const Matrix& m) const {
  // All four corners are needed because a turn changes which ones are outermost:
  // Matrix::rotation(90) maps (x, y) to (y, -x), so 0, 0, 10, 20 becomes 0, -10, 20, 0.
  const std::array<double, 4> xs{m.map_x(x0, y0), m.map_x(x1, y0), m.map_x(x0, y1),
                                 m.map_x(x1, y1)};
  const std::array<double, 4> ys{m.map_y(x0, y0), m.map_y(x1, y0), m.map_y(x0, y1),
                                 m.map_y(x1, y1)};
  // A corner that is not a number gives way to the others, as in
  // from_corners; only when all are NaN does the result hold NaN.
  Rectangle out{xs[0], ys[0], xs[0], ys[0]};
  for (std::size_t i = 1; i < 4; ++i) {
    out.x0 = geometry_min(out.x0, xs[i]);
    out.y0 = geometry_min(out.y0, ys[i]);
    out.x1 = geometry_max(out.x1, xs[i]);
    out.y1 = geometry_max(out.y1, ys[i]);
  }
  return out;
}

Result<void> Rectangle::write_xywh(std::string& out) const {
  // x1 and y1 reach the writer only inside the extents, so the coordinates themselves are tested
  // here.
  for (double v : {x0, y0, x1, y1}) {
    if (!std::isfinite(v)) return Error::io(ErrorKind::InvalidInput);
  }
  // The extents are taken in 64 bits; rounding to single precision is
  // symmetric, so dropping the sign before narrowing equals dropping it after.
  return append_content_numbers(std::array<double, 4>{x0, y0, std::fabs(x1 - x0), std::fabs(y1 - y0)},
                                out);
}

}  // namespace corvel::pdf
