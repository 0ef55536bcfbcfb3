#include "geometry/rotate.h"

#include <cmath>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "documents/page_copy.h"
#include "geometry/page_loop.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/transform/page_transform.h"
#include "steps/step_error.h"

namespace ops {
namespace {

using corvel::pdf::AncestorStack;
using corvel::pdf::Matrix;

corvel::Error not_finite(double degrees) {
  std::string shown;
  corvel::cos::format_number_display(degrees, shown);
  return step_refusal("Rotate needs a finite number of degrees, not " + shown);
}

// The nearest /Rotate as stored, sign and all; 0 when there is none, it is
// not a number or it cannot be read.
double stored_rotation(const corvel::cos::Resolver& resolver, const AncestorStack& stack) {
  auto value = corvel::pdf::get_page_attribute(resolver, stack, "Rotate");
  if (!value) return 0;
  auto resolved = resolver.resolve(*value);
  if (!resolved) return 0;
  const std::optional<double> number = resolved->as_number();
  return number && std::isfinite(*number) ? *number : 0;
}

corvel::Result<void> turn_quarter(corvel::cos::Document& doc, AncestorStack& stack,
                                  double degrees) {
  // + 0.0: a page turned back to upright says 0, not -0.
  const double turned = std::fmod(stored_rotation(doc, stack) + degrees, 360.0) + 0.0;
  stack.page_mut().set("Rotate", corvel::cos::Object::number(turned));
  return corvel::ok();
}

corvel::Result<void> turn_content(corvel::cos::Document& doc, AncestorStack& stack,
                                  std::vector<ManifestPage>& manifest, std::uint64_t index,
                                  const Matrix& r, corvel::pdf::TurnedForm& form) {
  auto drawn = corvel::pdf::visible_box(doc, stack);
  if (!drawn) return std::move(drawn).error();
  if (auto moved = corvel::pdf::transform_page(doc, stack, r, form); !moved) return moved;
  if (auto boxes = corvel::pdf::mutate_crop_and_media_box(doc, stack, r); !boxes) return boxes;
  return move_cut_blocks(doc, stack, manifest, index, r, *drawn);
}

}  // namespace

corvel::Result<InputDoc> rotate_pages(InputDoc input, const RotateValues& values) {
  if (std::fmod(values.degrees, 360.0) == 0) return input;
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  return rotate_page_range(std::move(input), values);
}

corvel::Result<InputDoc> rotate_page_range(InputDoc input, const RotateValues& values) {
  if (!std::isfinite(values.degrees)) return not_finite(values.degrees);
  const double degrees = values.degrees;
  const bool quarter = std::fmod(degrees, 90.0) == 0;
  // A quarter turn changes only each page's own /Rotate.
  auto pages = quarter ? selected_page_indexes(input.doc, values.page_range)
                       : pages_to_transform(input.doc, values.page_range);
  if (!pages) return std::move(pages).error();
  const Matrix r = Matrix::rotation(degrees);
  corvel::pdf::TurnedForm form;
  auto changed = change_pages(input.doc, std::move(*pages), input.manifest,
                              [&](corvel::cos::Document& doc, std::uint64_t index,
                                  AncestorStack& stack) -> corvel::Result<void> {
                                if (quarter) return turn_quarter(doc, stack, degrees);
                                return turn_content(doc, stack, input.manifest, index, r, form);
                              });
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace ops
