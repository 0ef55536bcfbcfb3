/*
 * Independent helpers around page copying: one gathers ids by walking the page tree, one adapts a
 * progress callback, one follows a reference and one turns encrypted input into an error.
 */
#include "documents/page_copy.h"

#include "errors/encrypted_input.h"
#include "numbers/saturate.h"
#include "selection/every_page.h"

namespace ops {

corvel::Result<std::vector<corvel::cos::Id>> walked_page_ids(corvel::cos::Document& doc) {
  std::vector<corvel::cos::Id> ids;
  auto walked = visit_every_page(doc,
                                 [&](corvel::cos::Document&, std::uint64_t, corvel::cos::Id id,
                                     const corvel::pdf::AncestorStack&) -> corvel::Result<void> {
                                   ids.push_back(id);
                                   return corvel::ok();
                                 });
  if (!walked) return std::move(walked).error();
  return ids;
}

corvel::pdf::PageProgress page_progress(const ProgressFn& progress) {
  if (!progress) return nullptr;
  // The callback holds progress by reference, so the caller's function must outlive it. An empty
  // one was answered with null above, since calling it would throw.
  return [&progress](std::uint64_t index) {
    // Large indexes are capped, not wrapped: 4294967296 would otherwise be reported as page 0.
    progress(
        StepProgress::page(index > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(index)));
  };
}

corvel::cos::Object resolve_or_null(const corvel::cos::Document& doc,
                                    const corvel::cos::Object& value) {
  if (auto id = value.as_ref()) {
    auto object = doc.get_object(*id);
    return object ? std::move(*object) : corvel::cos::Object();
  }
  return value;
}

corvel::Result<void> refuse_encrypted(const corvel::cos::Document& doc) {
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  return corvel::ok();
}

}  // namespace ops
