#include "geometry/page_loop.h"

#include <limits>
#include <span>
#include <utility>

#include "cos/store/cache_sweep.h"
#include "documents/input_doc.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "pdf/transform/page_transform.h"

namespace ops {

corvel::Result<void> hold_pages_left_out(corvel::cos::Document& doc,
                                         const std::vector<std::uint64_t>& selected,
                                         std::uint64_t page_total) {
  if (selected.size() >= page_total) return corvel::ok();
  corvel::cos::CacheSweep sweep;
  std::size_t next = 0;
  return corvel::pdf::visit_pages(
      doc, corvel::pdf::PageRange{0, std::numeric_limits<std::uint64_t>::max()},
      [&](corvel::cos::Document& d, std::uint64_t index, corvel::cos::Id,
          const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        while (next < selected.size() && selected[next] < index) ++next;
        if (next < selected.size() && selected[next] == index) return corvel::ok();
        corvel::pdf::hold_page_objects(d, stack);
        d.sweep_cache(sweep);
        return corvel::ok();
      });
}

corvel::Result<std::vector<std::uint64_t>> pages_to_transform(corvel::cos::Document& doc,
                                                              std::string_view range) {
  auto total = range_page_total(doc);
  if (!total) return std::move(total).error();
  auto pages = selected_page_indexes(range, *total);
  if (!pages) return pages;
  if (auto held = hold_pages_left_out(doc, *pages, *total); !held) return std::move(held).error();
  return pages;
}

namespace {

corvel::Result<void> change_each_page(corvel::cos::Document& doc,
                                      std::vector<std::uint64_t> pages,
                                      std::vector<ManifestPage>* manifest,
                                      const PageChange& change) {
  corvel::cos::CacheSweep sweep;
  return corvel::pdf::visit_pages(
      doc, std::move(pages),
      [&](corvel::cos::Document& d, std::uint64_t index, corvel::cos::Id id,
          const corvel::pdf::AncestorStack& walked) -> corvel::Result<void> {
        if (walked.empty()) {
          return corvel::Error::io(
              corvel::ErrorKind::InvalidData,
              "Page " + std::to_string(index + 1) + " came without its page dictionary");
        }
        // A copy shares the walk's dictionaries until the change touches one.
        corvel::pdf::AncestorStack stack = walked;
        auto changed = change(d, index, stack);
        if (!changed) return changed;
        d.set_object(id, corvel::cos::Object(stack.page()));
        // A grown, mirrored or resized page is cut on the sheet it now is.
        if (manifest != nullptr && index < manifest->size()) {
          auto media = corvel::pdf::Rectangle::from_lookup(
              d, corvel::pdf::get_page_attribute(d, stack, "MediaBox"));
          if (media) {
            (*manifest)[static_cast<std::size_t>(index)].media_box = manifest_media_box(*media);
          }
        }
        d.sweep_cache(sweep);
        return corvel::ok();
      });
}

}  // namespace

corvel::Result<void> change_pages(corvel::cos::Document& doc, std::vector<std::uint64_t> pages,
                                  const PageChange& change) {
  return change_each_page(doc, std::move(pages), nullptr, change);
}

corvel::Result<void> change_pages(corvel::cos::Document& doc, std::vector<std::uint64_t> pages,
                                  std::vector<ManifestPage>& manifest, const PageChange& change) {
  return change_each_page(doc, std::move(pages), &manifest, change);
}

corvel::Result<void> move_cut_blocks(corvel::cos::Document& doc,
                                     const corvel::pdf::AncestorStack& stack,
                                     std::vector<ManifestPage>& manifest, std::uint64_t index,
                                     const corvel::pdf::Matrix& t,
                                     const corvel::pdf::Rectangle& drawn) {
  auto shown = corvel::pdf::visible_box(doc, stack);
  if (!shown) return std::move(shown).error();
  return map_page_cut_blocks(manifest, index, t, drawn, *shown);
}

}  // namespace ops
