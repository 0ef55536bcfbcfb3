#pragma once
// A test-only stand-in for the imposing steps: every imported page alone
// on a new page of the placed box's size, drawn with "q /Fx Do Q", its
// annotations put back moved by the page's matrix.

#include <string>
#include <vector>

#include "pdf/transform/transform_annotation.h"
#include "pdf/content/content_streams.h"
#include "pdf/pages/page_tree_build.h"
#include "pdf/xobject/import_pages.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::testing {

inline Result<void> write_sheets(cos::Document& target, const std::vector<pdf::XObjectPage>& pages) {
  using cos::Name;
  using cos::Object;
  if (pages.empty()) return ok();
  std::vector<cos::Dictionary> sheets;
  for (const pdf::XObjectPage& page : pages) {
    auto content = pdf::new_content_stream("q /Fx Do Q");
    if (!content) return std::move(content).error();
    const cos::Id content_id = target.add_object(Object::from_stream(std::move(*content)));
    cos::Array annots;
    for (const pdf::AnnotationRecord& record : page.annotations) {
      Object annotation = corvel::pdf::annotation_object(record);
      pdf::ScopedMapping mapping(target, page.matrix);
      auto moved = pdf::transform_annotation(mapping, annotation);
      if (!moved) return moved;
      annots.push(target.add_object(std::move(annotation)));
    }
    cos::Dictionary sheet{
        {Name::from_bytes("Type"), Object::name("Page")},
        {Name::from_bytes("MediaBox"), corvel::pdf::rectangle_object(page.placed_box)},
        {Name::from_bytes("Contents"), Object(content_id)},
        {Name::from_bytes("Resources"),
         cos::Dictionary{{Name::from_bytes("XObject"),
                          cos::Dictionary{{Name::from_bytes("Fx"), Object(page.xobject)}}}}}};
    if (!annots.empty()) sheet.insert(Name::from_bytes("Annots"), Object(std::move(annots)));
    sheets.push_back(std::move(sheet));
  }
  return pdf::replace_page_tree(target, std::move(sheets), {});
}

}  // namespace corvel::testing
