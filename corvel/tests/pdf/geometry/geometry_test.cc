// Rectangles and matrices: reading from PDF objects, arithmetic, and the
// number form of page content.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "logging/log.h"
#include "cos/lookup/resolver.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/geometry_read.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "support/page_tree_file.h"
#include "support/pdf_builder.h"
#include "support/small_document.h"

#include "cos/syntax/parser.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {
namespace {

using testing::flat;

using cos::Object;

// Lets the tables below give their inputs as PDF text, so that a row can hold a reference such as
// 72 0 R as easily as an array.
Object parse(std::string_view text) { return cos::parse_object_from_bytes(text); }

// Folds success and failure into one string, so a table row needs a single comparison. A matrix
// that cannot be written gives "error: " and the message, which no row of six numbers can equal by
// chance.
std::string written(const Matrix& m) {
  std::string out;
  auto w = m.write(out);
  return w ? out : "error: " + w.error().render();
}

// Numbers are written with the fewest digits that still name the same 32-bit float, not the double
// passed in. 123456789 becomes the float 123456792, and 123456790 is enough to find that float
// again. 2147483520 is the largest float below 2^31 and comes out as 2147483500. 1.5e-45 rounds to
// the smallest float above zero, for which the single digit 1 in the 45th decimal place is enough.
// The sign of a negative zero is kept.
TEST(ContentNumber, GoldenForms) {
  const double third = 1.0 / 3.0;
  struct Case {
    double value;
    std::string text;
  };
  for (const Case& c :
       std::vector<Case>{{612, "612"},
                         {0.5, "0.5"},
                         {0.1, "0.1"},
                         {595.276, "595.276"},
                         {third, "0.33333334"},
                         {std::cos(M_PI / 4), "0.70710677"},
                         {1e-7, "0.0000001"},
                         {123456789, "123456790"},
                         {1.5e-45, "0.000000000000000000000000000000000000000000001"},
                         {2147483520.0, "2147483500"},
                         {-2147483520.0, "-2147483500"},
                         {-0.0, "-0"},
                         {0.0, "0"},
                         {-90, "-90"},
                         {270, "270"},
                         {-12.25, "-12.25"}}) {
    SCOPED_TRACE(c.text);
    auto text = format_content_number(c.value);
    ASSERT_TRUE(text.has_value()) << text.error().render();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(ContentNumber, ReadsBackToTheSameFloat) {
  // Values spread over the single-precision range readers take, both signs.
  std::uint32_t state = 12345;
  // The seed is fixed and the unsigned arithmetic wraps modulo 2^32, so each run tests the same
  // 20000 values and a failure can be repeated.
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    const double mantissa = static_cast<double>(state % 1000003) / 1000003.0;
    // Up to 10^8 times a mantissa below 1: within what readers read back.
    const int exponent = static_cast<int>(state % 47) - 38;
    // The exponent runs from 0 - 38 = -38 to 46 - 38 = 8, so the small end reaches the subnormal
    // floats. Even rounds are positive and odd ones negative.
    const double value = (i % 2 == 0 ? 1 : -1) * mantissa * std::pow(10.0, exponent);
    auto text = format_content_number(value);
    ASSERT_TRUE(text.has_value()) << value;
    // PDF has no exponent notation for numbers, so a form such as 1e-07 would not be read as one
    // number in page content.
    ASSERT_EQ(text->find_first_of("eE"), std::string::npos) << *text;
    // The comparison is made between floats because the text holds single precision only. The
    // double itself would differ: 0.33333334 is not 1/3.
    ASSERT_EQ(std::strtof(text->c_str(), nullptr), static_cast<float>(value)) << *text;
  }
}

TEST(ContentNumber, UnwritableNumbersAreInvalidInput) {
  struct Case {
    double value;
    std::string message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::string kBeyond =
      " is beyond the ±2147483647 that PDF readers read back in page content";
  // Three kinds of refusal: values that are not finite, values beyond the largest float (about
  // 3.4e38), and floats beyond the reader limit. The limit is applied after rounding: 2147483647
  // is within it as a double, but the nearest float is 2147483648, so it is refused. The message
  // names the float only where it differs from the double, which is why the row for -2147483648
  // has no parenthesis.
  for (const Case& c : std::vector<Case>{
           {inf, "invalid input parameter"},
           {-inf, "invalid input parameter"},
           {std::nan(""), "invalid input parameter"},
           {1e39,
            "the number 1000000000000000000000000000000000000000 is too large for page content"},
           {-1e300, "the number -1" + std::string(300, '0') + " is too large for page content"},
           {3e10, "the number 30000000000 (30000001024 as a 32-bit float)" + kBeyond},
           {2147483647, "the number 2147483647 (2147483648 as a 32-bit float)" + kBeyond},
           {-2147483648.0, "the number -2147483648" + kBeyond}}) {
    SCOPED_TRACE(c.message);
    std::string out = "kept";
    // The good number 1 comes first, so an append that wrote as it went would leave it behind in
    // out before failing on the second value.
    auto appended = append_content_numbers(std::vector<double>{1, c.value}, out);
    ASSERT_FALSE(appended.has_value());
    EXPECT_EQ(appended.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(appended.error().render(), c.message);
    EXPECT_EQ(out, "kept");  // nothing written, not even the good number
  }
}

TEST(Matrix, RotationsAndProducts) {
  struct Case {
    double degrees;
    std::string text;
  };
  // The text lists the entries a b c d e f, and the sign of a zero is part of what is compared.
  // Turns that end in the same position, such as 90 and -270, must give the same text.
  for (const Case& c : std::vector<Case>{{0, "1 0 -0 1 0 0"},
                                         {360, "1 0 -0 1 0 0"},
                                         {-360, "1 0 -0 1 0 0"},
                                         {90, "0 -1 1 0 0 0"},
                                         {-270, "0 -1 1 0 0 0"},
                                         {180, "-1 0 -0 -1 0 0"},
                                         {-180, "-1 0 -0 -1 0 0"},
                                         {270, "0 1 -1 0 0 0"},
                                         {-90, "0 1 -1 0 0 0"},
                                         {45, "0.70710677 -0.70710677 0.70710677 0.70710677 0 0"}}) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(written(Matrix::rotation(c.degrees)), c.text);
  }
  // Whole turns go before the angle becomes radians: a whole number of
  // degrees turns by its remainder however large it is (1e17 is 280 more
  // than a multiple of 360), and a quarter turn stays exact.
  for (const auto& [degrees, remainder] : std::vector<std::pair<double, double>>{
           {1e17, 280}, {-1e17, -280}, {3600045, 45}, {1e17 + 16, 296}, {4.5e15, 0},
           {360.0 * 1e12 + 90, 90}, {-(360.0 * 1e12) - 90, -90}}) {
    // Doubles near 1e17 are 16 apart, so 1e17 + 16 is the very next one and is held exactly; its
    // remainder is 280 + 16 = 296. For 3600045 it is 45 after 10000 whole turns.
    SCOPED_TRACE(degrees);
    EXPECT_EQ(written(Matrix::rotation(degrees)), written(Matrix::rotation(remainder)));
  }
  // A positive angle turns clockwise.
  const Matrix quarter = Matrix::rotation(90);
  // With the entries 0 -1 1 0 0 0 the point (1, 0) goes to (0, -1): from the right to the bottom,
  // since y points up in PDF space.
  EXPECT_EQ(quarter.map_x(1, 0), 0);
  EXPECT_EQ(quarter.map_y(1, 0), -1);
  // concat(first, second) maps by second, then by first.
  const Matrix scale{2, 0, 0, 2, 0, 0};
  const Matrix move{1, 0, 0, 1, 10, 20};
  // Follow the origin: move takes it to (10, 20) and scale then doubles that to (20, 40). In the
  // other order scale leaves the origin in place and move alone decides, giving (10, 20).
  EXPECT_EQ(written(Matrix::concat(scale, move)), "2 0 0 2 20 40");
  EXPECT_EQ(written(Matrix::concat(move, scale)), "2 0 0 2 10 20");
}

TEST(Matrix, Inverse) {
  // The matrix maps x to 2x + 10, so its inverse maps x to 0.5x - 5. The negative zeros are part
  // of the expected text.
  auto inverse = Matrix{2, 0, 0, 2, 10, 10}.inverse();
  ASSERT_TRUE(inverse.has_value());
  EXPECT_EQ(written(*inverse), "0.5 -0 -0 0.5 -5 -5");
  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse and an error comes back instead
  // of infinite entries.
  auto singular = Matrix{1, 2, 2, 4, 0, 0}.inverse();
  ASSERT_FALSE(singular.has_value());
  EXPECT_EQ(singular.error().render(),
            "Tried to calculate the inverse of a matrix with a zero determinant.");
  // A matrix may hold an infinite entry; the refusal comes when it is written, with the message
  // that ContentNumber expects for infinity.
  EXPECT_EQ(written(Matrix{1, 0, 0, std::numeric_limits<double>::infinity(), 0, 0}),
            "error: invalid input parameter");
}

TEST(Rectangle, Arithmetic) {
  const Rectangle r = Rectangle::from_corners(0, 0, 100, 50);
  // The quarter turn maps (x, y) to (y, -x), so the corner (100, 50) lands on (50, -100). The
  // result is put back in order, with the smaller coordinates first.
  EXPECT_EQ(r.transform(Matrix::rotation(90)), (Rectangle{0, -100, 50, 0}));
  std::string xywh;
  ASSERT_TRUE(Rectangle::from_corners(110, 70, 10, 20).write_xywh(xywh).has_value());
  EXPECT_EQ(xywh, "10 20 100 50");
  // A corner that is not a number gives way to the one opposite: both y values become 5 and the
  // rectangle has no height.
  EXPECT_EQ(Rectangle::from_corners(0, std::nan(""), 10, 5), (Rectangle{0, 5, 10, 5}));
  // Intersect is not normalised: apart rectangles give an inverted one.
  const Rectangle apart = r.intersect(Rectangle{200, 200, 300, 300});
  // The larger left edge is 200 and the smaller right edge is 100, so left lies beyond right.
  // Callers have to ask is_inverted before they use an intersection as an area.
  EXPECT_TRUE(apart.is_inverted());
  // An absent rectangle sets no bound, so the intersection is r itself and not an empty area.
  EXPECT_EQ(r.intersect(std::nullopt), r);
  EXPECT_EQ(r.union_with(Rectangle{-5, 10, 20, 80}), (Rectangle{-5, 0, 100, 80}));
  EXPECT_EQ(Rectangle({0, 0, 3, 4}).width(), 3);
}

// Objects: 1 = 792, 2 = [0 0 612 792], 3 = 3 0 R (a loop), 4 = 5 0 R,
// 5 = 4 0 R (a cycle of two), 6 = [1 0 0 1 5 5], and a chain to object 2:
// 10 = 2 0 R, 11 = 10 0 R, ..., 73 = 72 0 R (from n 0 R, n - 8 hops).
cos::Document geometry_document() {
  cos::testing::PdfBuilder b;
  b.object(1, "792");
  b.object(2, "[0 0 612 792]");
  b.object(3, "3 0 R");
  b.object(4, "5 0 R");
  b.object(5, "4 0 R");
  b.object(6, "[1 0 0 1 5 5]");
  b.object(10, "2 0 R");
  // Each object refers to the one before it, which puts 72 0 R exactly 64 hops from the array and
  // 73 0 R one hop further. The two rows in FromObject thus sit on either side of the limit.
  for (std::uint32_t n = 11; n <= 73; ++n) b.object(n, std::to_string(n - 1) + " 0 R");
  return cos::testing::opened(b, "");
}

TEST(Rectangle, FromObject) {
  const cos::Document doc = geometry_document();
  struct Case {
    std::string object;
    std::string result;  // the rectangle, or the error
    std::string warn;    // the WARN record, if any
  };
  // The warning column separates values that are absent from values that are wrong. Null, a
  // missing object and an endless chain are refused without a warning, while a dictionary or a
  // name is also logged. An element may itself be a reference: in [0 0 612 1 0 R] the fourth
  // number is object 1, 792. An array of three numbers is invalid data and not a type mismatch.
  const std::vector<Case> cases = {
      {"[0 0 612 792]", "0 0 612 792", ""},
      {"[612 792 0 0]", "0 0 612 792", ""},
      {"[0 0 612 1 0 R]", "0 0 612 792", ""},
      {"2 0 R", "0 0 612 792", ""},
      {"[0 0 612]", "invalid data", ""},
      {"null", "Type mismatch. Expected Rectangle, found null.", ""},
      {"<< /A 1 >>", "Type mismatch. Expected Rectangle, found dictionary.",
       "expected a rectangle, found dictionary"},
      {"[0 0 /W 1]", "Type mismatch. Expected f64, found /name.", "expected f64, found /name"},
      {"[0 0 null 1]", "Type mismatch. Expected f64, found null.", ""},
      {"99 0 R", "Type mismatch. Expected Rectangle, found null.", ""},
      {"3 0 R", "Type mismatch. Expected Rectangle, found indirect reference.", ""},
      {"4 0 R", "Type mismatch. Expected Rectangle, found indirect reference.", ""},
      {"72 0 R", "0 0 612 792", ""},
      {"73 0 R", "Type mismatch. Expected Rectangle, found indirect reference.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // A new sink for each row keeps the warnings of one row out of the next.
    logging::CaptureSink log(logging::Level::Trace);
    auto rect = Rectangle::from_object(doc, parse(c.object));
    std::string got;
    if (rect) {
      ASSERT_TRUE(rect->write_xywh(got).has_value());
    } else {
      got = rect.error().render();
    }
    EXPECT_EQ(got, c.result);
    const auto warnings = log.messages(logging::Level::Warn);
    EXPECT_EQ(warnings.empty() ? "" : warnings.front(), c.warn);
    // The quiet question has the same answer, and says nothing.
    log.clear();
    EXPECT_EQ(Rectangle::is_rectangle(doc, parse(c.object)), rect.has_value());
    EXPECT_TRUE(log.messages(logging::Level::Warn).empty());
  }
  logging::CaptureSink log(logging::Level::Trace);
  (void)Rectangle::from_object(doc, Object());
  // Null is noted at trace level only, so an absent rectangle can be traced without showing up
  // among the warnings.
  EXPECT_TRUE(log.contains(logging::Level::Trace, "rectangle was null"));
}

TEST(Matrix, FromObject) {
  const cos::Document doc = geometry_document();
  struct Case {
    std::string object;
    std::string result;
  };
  // Five numbers are a type mismatch here, whereas a rectangle with too few numbers is reported as
  // invalid data.
  for (const Case& c : std::vector<Case>{
           {"[1 0 0 1 5 5]", "1 0 0 1 5 5"},
           {"6 0 R", "1 0 0 1 5 5"},
           {"[1 0 0 1 0]", "Type mismatch. Expected Matrix, found array."},
           {"null", "Type mismatch. Expected Matrix, found null."},
           {"(text)", "Type mismatch. Expected Matrix, found string."},
           {"3 0 R", "Type mismatch. Expected Matrix, found indirect reference."},
       }) {
    SCOPED_TRACE(c.object);
    auto m = Matrix::from_object(doc, parse(c.object));
    EXPECT_EQ(m ? written(*m) : m.error().render(), c.result);
  }
}

TEST(GeometryObjects, ArraysAndRecords) {
  // The corners are put in order on the way out: 612 and 0 swap, and the missing fourth value is
  // taken from its opposite, 792.
  EXPECT_EQ(flat(corvel::pdf::rectangle_object(Rectangle{612, 792, 0, std::nan("")}).fmt_display()),
            "[0 792 612 792]");
  EXPECT_EQ(flat(corvel::pdf::matrix_object(Matrix{1, 2, 3, 4, 5, 6}).fmt_display()), "[1 2 3 4 5 6]");
  cos::Dictionary d;
  // The dictionary has no such key yet, and the call gives no value back although the entry is
  // written, as the next check shows.
  EXPECT_FALSE(corvel::pdf::set_rectangle(d, "MediaBox", Rectangle{0, 0, 10, 20}).has_value());
  EXPECT_EQ(flat(d.fmt_display()), "<</MediaBox[0 0 10 20]>>");
  // The record holds a rectangle and also a /Rect in its dictionary. The record's own rectangle
  // wins and is written in order as [1 1 5 5]; once it is reset, the dictionary's 0 is left as it
  // was.
  AnnotationRecord record{Rectangle{5, 5, 1, 1},
                          cos::Dictionary{{cos::Name::from_bytes("Rect"), Object::number(0)}},
                          false, std::nullopt};
  EXPECT_EQ(flat(corvel::pdf::annotation_object(record).fmt_display()), "<</Rect[1 1 5 5]>>");
  record.rect.reset();
  EXPECT_EQ(corvel::pdf::annotation_object(record).fmt_display(), "<</Rect 0>>");
}

// Object 3 is the number 42; other objects are missing.
class OneNumberResolver final : public cos::Resolver {
 public:
  Result<Object> get_object(cos::Id id) const override {
    if (id.index == 3) return Object::number(42);
    return Error::io(ErrorKind::NotFound, "no such object");
  }
};

TEST(GeometryRead, ArrayNumber) {
  OneNumberResolver r;
  // One element for each way a read can go: a direct number, null, a reference that leads to 42,
  // and a name.
  const cos::Array a{Object::number(1), Object(), cos::Id{3, 0}, cos::Name("X")};
  EXPECT_EQ(*geometry_detail::array_number(a, 0, r), 1.0);
  EXPECT_EQ(*geometry_detail::array_number(a, 2, r), 42.0);
  logging::CaptureSink capture(logging::Level::Warn);
  EXPECT_EQ(geometry_detail::array_number(a, 1, r).error().render(),
            "Type mismatch. Expected f64, found null.");
  // This must be checked before the name is read, because that read adds a warning to the same
  // sink.
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(geometry_detail::array_number(a, 3, r).error().render(),
            "Type mismatch. Expected f64, found /name.");
  EXPECT_EQ(capture.messages(logging::Level::Warn),
            (std::vector<std::string>{"expected f64, found /name"}));
  // Index 4 is the first one past the four elements. The message shows the array as written, with
  // the reference unresolved.
  EXPECT_EQ(geometry_detail::array_number(a, 4, r).error().render(),
            "array index out of bounds: 4 for [1\nnull\n3 0 R\n/X]");
}

}  // namespace
}  // namespace corvel::pdf
