#pragma once
// A transformation matrix in the form of the "cm" operator: a point (x, y)
// maps to (a·x + c·y + e, b·x + d·y + f).

#include <string>

#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "errors/result.h"

namespace corvel::pdf {

// The failure of Matrix::inverse.
struct ZeroDeterminant {
  static constexpr const char* kText =
      "Tried to calculate the inverse of a matrix with a zero determinant.";
  static constexpr const char* kDebug = "ZeroDeterminant";
  static Error error() { return Error::msg(kText); }
};

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix identity() { return {}; }
  // An array of six numbers (a reference is followed, also for elements).
  // Null, another kind or a reference that cannot be fetched give a type
  // mismatch with expected "Matrix"; so does an array of another length.
  static Result<Matrix> from_object(const cos::Resolver& resolver, const cos::Object& object);
  // Clockwise by `degrees`; the multiples of 90 from -360 to 360 are exact.
  static Matrix rotation(double degrees);
  // Maps a point as `second` does and then as `first` does.
  static Matrix concat(const Matrix& first, const Matrix& second);
  Result<Matrix> inverse() const;

  double map_x(double x, double y) const { return (a * x + c * y) + e; }
  double map_y(double x, double y) const { return (b * x + d * y) + f; }

  // "a b c d e f" in the number form of page content; invalid input for an
  // entry that is not a finite single-precision number, nothing written.
  [[nodiscard]] Result<void> write(std::string& out) const;

  friend bool operator==(const Matrix&, const Matrix&) = default;
};

}  // namespace corvel::pdf
