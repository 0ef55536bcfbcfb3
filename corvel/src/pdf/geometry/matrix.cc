#include "pdf/geometry/matrix.h"

#include <array>
#include <cmath>

#include "pdf/geometry/content_number.h"
#include "pdf/geometry/geometry_read.h"

namespace corvel::pdf {

namespace {

const geometry_detail::ShapeWords kWords{"Matrix", "matrix is null", "expected a Matrix, found "};

Error wrong_length() { return Error::pdf(PdfError::type_mismatch("Matrix", "array")); }

}  // namespace

Result<Matrix> Matrix::from_object(const cos::Resolver& resolver, const cos::Object& object) {
  auto n = geometry_detail::read_numbers(resolver, object, 6, kWords, &wrong_length);
  if (!n) return std::move(n).error();
  const std::vector<double>& v = *n;
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Matrix Matrix::rotation(double angle) {
  // Whole turns go first, in degrees: fmod is exact, so every whole number
  // of degrees, however large, turns by its own remainder (1e17 by 280),
  // where the radians of the whole angle would have lost it.
  const double degrees = std::isfinite(angle) ? std::fmod(angle, 360.0) : angle;
  double a = 0;
  double b = 0;
  // Exact for the quarter turns, so that turned pages keep whole numbers.
  if (degrees == 360 || degrees == 0 || degrees == -360) {
    a = 1;
  } else if (degrees == 90 || degrees == -270) {
    b = -1;
  } else if (degrees == 180 || degrees == -180) {
    a = -1;
  } else if (degrees == 270 || degrees == -90) {
    b = 1;
  } else {
    const double theta = (degrees / -180.0) * 3.141592653589793;
    a = std::cos(theta);
    b = std::sin(theta);
  }
  return Matrix{a, b, -b, a, 0, 0};
}

Matrix Matrix::concat(const Matrix& m1, const Matrix& m2) {
  return Matrix{m2.a * m1.a + m2.b * m1.c,
                m2.a * m1.b + m2.b * m1.d,
                m2.c * m1.a + m2.d * m1.c,
                m2.c * m1.b + m2.d * m1.d,
                (m2.e * m1.a + m2.f * m1.c) + m1.e,
                (m2.e * m1.b + m2.f * m1.d) + m1.f};
}

Result<Matrix> Matrix::inverse() const {
  const double det = a * d - b * c;
  if (det == 0) return ZeroDeterminant::error();
  return Matrix{d / det,           -b / det,          -c / det,
                a / det,           (c * f - d * e) / det, (b * e - a * f) / det};
}

Result<void> Matrix::write(std::string& out) const {
  return append_content_numbers(std::array<double, 6>{a, b, c, d, e, f}, out);
}

}  // namespace corvel::pdf
