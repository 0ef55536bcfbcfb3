#include "documents/input_doc.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "documents/boxes.h"
#include "numbers/saturate.h"
#include "pdf/pages/page_boxes.h"
#include "selection/every_page.h"
#include "text/utf8.h"

namespace ops {

CutBlock block_of_boxes(const PageBoxes& boxes) {
  // A TrimBox is cut as far as the page shows it.
  std::optional<Rectangle> trim;
  if (boxes.trim_box) trim = corvel::pdf::trim_within(*boxes.trim_box, boxes.visible_box);
  const Rectangle& box = trim ? *trim : boxes.visible_box;
  CutBlock block;
  block.size = {std::fabs(box.x1 - box.x0), std::fabs(box.y1 - box.y0)};
  block.trf = {1, 0, 0, 1, box.x0, box.y0};
  return block;
}

std::array<float, 4> manifest_media_box(const Rectangle& media_box) {
  return {corvel::narrow_to_float(media_box.x0), corvel::narrow_to_float(media_box.y0),
          corvel::narrow_to_float(media_box.x1), corvel::narrow_to_float(media_box.y1)};
}

corvel::Result<InputDoc> make_input_doc(corvel::cos::Document doc) {
  const std::string file_path = corvel::utf8_lossy(doc.path().native());
  std::vector<ManifestPage> manifest;
  // A tree that miscounts its pages is written with the counts it holds, so
  // every step and every reader of the output agrees on them.
  auto walked = corvel::pdf::visit_every_page_counted(
      doc,
      [&](corvel::cos::Document& d, std::uint64_t index, corvel::cos::Id,
          const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        auto boxes = read_page_boxes(d, stack);
        if (!boxes) return std::move(boxes).error();
        if (index >= std::numeric_limits<std::uint32_t>::max()) {
          return corvel::Error::io(corvel::ErrorKind::InvalidData,
                                   "More pages than a manifest can number");
        }
        const auto number = static_cast<std::uint32_t>(index + 1);
        ManifestPage page;
        page.page_number = number;
        page.source_pages.push_back(SourcePage{file_path, number});
        page.cut_blocks.push_back(block_of_boxes(*boxes));
        page.media_box = manifest_media_box(boxes->media_box);
        manifest.push_back(std::move(page));
        return corvel::ok();
      });
  if (!walked) return std::move(walked).error();
  // An encrypted document is not changed: no step writes into it.
  if (!doc.is_encrypted()) corvel::pdf::write_true_counts(doc, std::move(*walked));
  return InputDoc{std::move(doc), std::move(manifest)};
}

}  // namespace ops
