// A page's annotations as records, and one annotation moved by a matrix.

#include "pdf/annotations/annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/transform/transform_annotation.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "support/page_tree_file.h"
#include "support/small_document.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {
namespace {

using testing::flat;

// Objects: 3 a widget, 4 a link, 5 an appearance stream, 6 the array [3 0 R 4 0 R].
cos::Document annotation_file() {
  cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>");
  b.object(2, "<< /Type /Pages /Count 0 /Kids [] >>");
  b.object(3, "<< /Type /Annot /Subtype /Widget /Rect [10 20 110 70] >>");
  // The fifth number makes this /Rect no valid rectangle, so the link's record has none.
  b.object(4, "<< /Type /Annot /Subtype /Link /Rect [0 0 100 50 7] /AP << /N 5 0 R >> >>");
  // The scale of 2 lets a test tell a matrix that was combined with the mapping from one that was
  // replaced by it.
  b.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0]", "");
  b.object(6, "[3 0 R 4 0 R]");
  return cos::testing::opened(b);
}

TEST(Annotations, ReadRecords) {
  cos::Document doc = annotation_file();
  // Form fields are recognised by object id, so an annotation written inline in the array is not
  // one.
  const FieldIds fields{{3, 0}};
  struct Case {
    cos::Object annots;
    std::string shown;  // per record: rect or "none", then F for a form field
  };
  auto widget = cos::Dictionary{{cos::Name::from_bytes("Rect"),
                                 cos::Array{cos::Object::number(1), cos::Object::number(2),
                                            cos::Object::number(3), cos::Object::number(4)}}};
  // The list may be a reference or a direct array, and entries that are no annotation, such as the
  // number 5, are passed over. Null or a dictionary in place of the array gives no records and no
  // error.
  for (const Case& c : {Case{cos::Object(cos::Id{6, 0}), "[10 20 110 70]F none"},
                        Case{cos::Array{cos::Object(cos::Id{3, 0}), cos::Object::number(5),
                                        cos::Object(widget)},
                             "[10 20 110 70]F [1 2 3 4]"},
                        Case{cos::Object(), ""}, Case{cos::Object(cos::Dictionary{}), ""}}) {
    SCOPED_TRACE(c.shown);
    auto records = read_annotations(doc, c.annots, fields);
    ASSERT_TRUE(records.has_value());
    std::string shown;
    for (const AnnotationRecord& r : *records) {
      if (!shown.empty()) shown += " ";
      shown += r.rect ? flat(corvel::pdf::rectangle_object(*r.rect).fmt_display()) : "none";
      if (r.is_field) shown += "F";
      // The rectangle is held in the record's rect alone; left in the dictionary as well, the two
      // could come to differ.
      EXPECT_FALSE(r.dictionary.contains("Rect"));
    }
    EXPECT_EQ(shown, c.shown);
  }
  FieldIds collected;
  // Ids are gathered from the references themselves, without a document to look them up in; the
  // number is ignored.
  collect_field_ids(cos::Array{cos::Object(cos::Id{8, 0}), cos::Object::number(1)}, collected);
  EXPECT_EQ(collected, (FieldIds{{8, 0}}));
}

TEST(Annotations, TransformRectAppearanceAndHeight) {
  struct Case {
    std::string annotation;
    Matrix m;
    std::string result;
  };
  // The first matrix maps (x, y) to (-y, x), so the corner (100, 50) goes to (-50, 100) and the
  // sorted rectangle is [-50 0 0 100]. /OH takes the height before the move, 50 and not 100, and
  // one already there is kept. Without a /Rect it is 0; a /Rect of three numbers leaves the
  // annotation as it was.
  for (const Case& c : {
           Case{"<</Rect[0 0 100 50]>>", Matrix{0, 1, -1, 0, 0, 0}, "<</OH 50 /Rect[-50 0 0 100]>>"},
           Case{"<</Rect[0 0 100 50] /OH 7>>", Matrix{1, 0, 0, 1, 5, 5}, "<</OH 7 /Rect[5 5 105 55]>>"},
           Case{"<<>>", Matrix{1, 0, 0, 1, 5, 5}, "<</OH 0>>"},
           Case{"<</Rect[0 0 100]>>", Matrix{1, 0, 0, 1, 5, 5}, "<</Rect[0 0 100]>>"},
       }) {
    SCOPED_TRACE(c.annotation);
    cos::Document doc = cos::Document::new_document(1, 7);
    cos::Object annotation = cos::parse_object_from_bytes(c.annotation);
    // The mapping ties the matrix to this document; transform_annotation takes both from it.
    ScopedMapping mapping(doc, c.m);
    ASSERT_TRUE(transform_annotation(mapping, annotation).has_value());
    EXPECT_EQ(flat(annotation.fmt_display()), c.result);
  }
}

TEST(Annotations, SharedAppearanceMovesOncePerMatrix) {
  cos::Document doc = annotation_file();
  doc.begin_update_scope();
  const Matrix shift{1, 0, 0, 1, 10, 20};
  ScopedMapping mapping(doc, shift);
  // Both rounds start from the stored link and reach the same stream 5. Moved twice, its matrix
  // would end in 20 40 instead of 10 20.
  for (int i = 0; i < 2; ++i) {
    cos::Object link = *doc.get_object({4, 0});
    ASSERT_TRUE(transform_annotation(mapping, link).has_value());
  }
  EXPECT_EQ(flat(doc.get_object({5, 0})->as_stream()->dictionary.fmt_display()).find("/Matrix[2 0 0 2 10 20]") !=
                std::string::npos,
            true);
  // An appearance held as states: each state moves.
  cos::Object states = cos::parse_object_from_bytes("<</AP<</N<</On 5 0 R /Off 5 0 R>>>>>>");
  // A new mapping has its own record of what it moved, so stream 5 has to be mapped again, for
  // this matrix.
  ScopedMapping other(doc, Matrix{1, 0, 0, 1, 1, 1});
  ASSERT_TRUE(transform_annotation(other, states).has_value());
  const std::string shown = flat(states.fmt_display());
  // The second matrix works on a copy: 5 0 R keeps the first matrix.
  EXPECT_EQ(shown.find("5 0 R"), std::string::npos) << shown;
}

// An appearance, or an appearance state, that names a missing object is
// null: it becomes null, nothing is stored under its number, and the warning
// names the annotation; the states that are there still move.
TEST(Annotations, MissingAppearanceIsNull) {
  cos::Document doc = annotation_file();
  doc.begin_update_scope();
  logging::CaptureSink log(logging::Level::Warn);
  cos::Object plain = cos::parse_object_from_bytes("<</Rect[0 0 10 10]/AP<</N 9 0 R>>>>");
  // /D also names the missing object 9, but just /N is mapped, so /D must come out unchanged and
  // without a warning.
  cos::Object states =
      cos::parse_object_from_bytes("<</AP<</N<</On 5 0 R /Off 12 0 R>> /D 9 0 R>>>>");
  ScopedMapping mapping(doc, Matrix{1, 0, 0, 1, 10, 20});
  // The third argument is the name the warning uses; the call below leaves it out and gets "an
  // annotation".
  ASSERT_TRUE(transform_annotation(mapping, plain, "annotation 7 0 R").has_value());
  ASSERT_TRUE(transform_annotation(mapping, states).has_value());
  // The missing look does not stop the rest: the rectangle still moves by (10, 20), and /OH gets
  // its height of 10.
  EXPECT_EQ(flat(plain.fmt_display()), "<</AP<</N null>> /OH 10 /Rect[10 20 20 30]>>");
  EXPECT_EQ(flat(states.fmt_display()), "<</AP<</D 9 0 R/N<</Off null/On 5 0 R>>>> /OH 0>>");
  // /On still names 5 0 R because the first mapping changes the stream in place, so the move shows
  // in the stored matrix and not in the annotation.
  EXPECT_NE(flat(doc.get_object({5, 0})->as_stream()->dictionary.fmt_display()).find(
                "/Matrix[2 0 0 2 10 20]"),
            std::string::npos);
  // Storing null under number 9 would turn a missing object into a changed one.
  EXPECT_FALSE(doc.cache().is_changed(9));
  EXPECT_EQ(log.messages(logging::Level::Warn),
            (std::vector<std::string>{
                "annotation 7 0 R: /AP /N refers to 9 0 R, which is missing; read as null, "
                "nothing of it is mapped",
                "an annotation: /AP /N /Off refers to 12 0 R, which is missing; read as null, "
                "nothing of it is mapped"}));
  // A page the step leaves alone is passed over without a word.
  log.clear();
  cos::Object held = cos::parse_object_from_bytes("<</AP<</N 9 0 R>>>>");
  // A holding mapping leaves annotations as they are, so the missing look is not even reported.
  ScopedMapping holding = ScopedMapping::holding(doc);
  ASSERT_TRUE(transform_annotation(holding, held).has_value());
  EXPECT_TRUE(log.messages(logging::Level::Warn).empty());
}

}  // namespace
}  // namespace corvel::pdf
