/*
 * Cuts a document into runs of consecutive pages and names the results. Page ids, form field ties
 * and labels are read once from the whole input; copy_page_runs then hands over each copied run,
 * and the callback adds manifest entries, form fields and labels before storing the part. An error
 * in the copying gives back no parts at all. Naming is a separate later call that needs the parts
 * in page order with their manifests filled, as it counts pages from those.
 */
#include "page_list/split.h"

#include <cstdint>
#include <string>
#include <utility>

#include "documents/page_copy.h"
#include "logging/log.h"
#include "pdf/annotations/field_ties.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/copy/copy_page_runs.h"
#include "pdf/navigation/page_labels.h"
#include "steps/step_error.h"
#include "text/utf8.h"

namespace ops {
namespace {

constexpr std::string_view kLog = "ops::runner::split";

// Only widens: 7 at width 3 becomes 007, while a number that already has more digits is left
// whole.
std::string padded(std::uint64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The part's widgets keep their fields: a part is not a form of its own,
// but viewers draw a field's value only for a field the form reaches.
corvel::Result<void> list_part_fields(corvel::cos::Document& part) {
  auto ids = walked_page_ids(part);
  if (!ids) return std::move(ids).error();
  std::vector<corvel::cos::Dictionary> pages;
  pages.reserve(ids->size());
  for (const corvel::cos::Id id : *ids) {
    const corvel::cos::Object page = resolve_or_null(part, corvel::cos::Object(id));
    // The pointer reaches into the local object, so the dictionary is copied before that object
    // goes out of scope. An id that resolves to something else is passed over.
    if (const corvel::cos::Dictionary* dict = page.as_dictionary()) pages.push_back(*dict);
  }
  // The fields are tied to the pages first; the fields found from those same pages then go into
  // the part's form.
  if (auto tied = corvel::pdf::tie_fields_to_pages(part, pages); !tied) return tied;
  return corvel::pdf::add_form_fields(part, corvel::pdf::fields_of_pages(part, pages));
}

}  // namespace

// All or nothing: the first index without an entry ends the call. A repeated index gives a
// repeated copy.
corvel::Result<std::vector<ManifestPage>> pick_manifest_pages(
    const std::vector<ManifestPage>& manifest, const std::vector<std::int64_t>& indexes) {
  std::vector<ManifestPage> picked;
  picked.reserve(indexes.size());
  for (std::int64_t index : indexes) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= manifest.size()) {
      return no_manifest_for_page(static_cast<std::uint64_t>(index));
    }
    picked.push_back(manifest[static_cast<std::size_t>(index)]);
  }
  return picked;
}

corvel::Result<std::vector<InputDoc>> split_document(InputDoc input, std::int32_t chunk_size,
                                                     const ProgressFn& progress) {
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  // Also guards the arithmetic below, where the size becomes an unsigned divisor.
  if (chunk_size < 1) return step_refusal("chunkSize must be at least 1");
  auto ids = walked_page_ids(input.doc);
  if (!ids) return std::move(ids).error();
  const std::uint64_t n = ids->size();
  // Not an error: the caller gets an empty list and the log tells why.
  if (n == 0) {
    corvel::logging::warn(kLog, corvel::utf8_lossy(input.doc.path().native()) +
                                    " has no pages, so splitting it gives no part");
  }
  const auto chunk = static_cast<std::uint64_t>(chunk_size);
  const corvel::pdf::FieldTies ties = corvel::pdf::FieldTies::read(input.doc);
  const auto labels = corvel::pdf::DocumentLabels::read(input.doc);
  std::vector<InputDoc> parts;
  // Rounded up: 10 pages in chunks of 4 give 2 full parts and 1 for the rest.
  parts.reserve(static_cast<std::size_t>(n / chunk + (n % chunk != 0 ? 1 : 0)));
  // One walk of the document for all parts: each part costs its own pages.
  auto copied = corvel::pdf::copy_page_runs(
      input.doc, *ids, chunk, page_progress(progress), ties,
      [&](std::uint64_t first, std::uint64_t count,
          corvel::cos::Document part) -> corvel::Result<void> {
        // Indexes count from 0 in the input, not in the part: with 10 pages in chunks of 4, the
        // last part has first 8 and count 2, so entries 8 and 9 are picked.
        std::vector<std::int64_t> indexes;
        indexes.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = first; i < first + count; ++i) {
          indexes.push_back(static_cast<std::int64_t>(i));
        }
        auto manifest = pick_manifest_pages(input.manifest, indexes);
        if (!manifest) return std::move(manifest).error();
        if (auto listed = list_part_fields(part); !listed) return listed;
        // An input without labels leaves its parts without them too.
        if (labels.labelled()) {
          // Each page keeps the label it showed.
          corvel::pdf::PageLabelWriter part_labels;
          // The label is looked up by the input's index but added in the part's order, so the
          // part's first page gets the label of page `first`.
          for (std::uint64_t i = first; i < first + count; ++i) part_labels.add(labels.of(i));
          if (auto labelled = std::move(part_labels).install(part); !labelled) return labelled;
        }
        // Each part takes over the document's layers, with their files.
        parts.push_back(InputDoc{std::move(part), std::move(*manifest), input.layer_files});
        return corvel::ok();
      });
  if (!copied) return std::move(copied).error();
  return parts;
}

corvel::Result<void> split_part_names(const std::filesystem::path& input_name,
                                      std::vector<InputDoc>& parts) {
  if (parts.empty()) return corvel::ok();
  if (parts.size() == 1) {
    parts.front().doc.set_path(input_name);
    return corvel::ok();
  }
  // Counted from the manifests over all parts, so every name gets the same width and the names
  // sort in page order.
  std::uint64_t total = 0;
  for (const InputDoc& part : parts) total += part.manifest.size();
  const std::size_t width = std::to_string(total).size();
  // Only the last extension is split off: a.b.pdf gives a.b and .pdf.
  const std::filesystem::path stem = input_name.filename().stem();
  const std::filesystem::path extension = input_name.filename().extension();
  std::uint64_t first = 1;
  for (InputDoc& part : parts) {
    const std::uint64_t pages = part.manifest.size();
    // A part without entries would otherwise end before it starts; it shows `first` twice and does
    // not advance the count.
    const std::uint64_t last = pages == 0 ? first : first + pages - 1;
    // With 12 pages in chunks of 5 the endings are -01-05, -06-10 and -11-12.
    std::string name = stem.native() + "-" + padded(first, width) + "-" + padded(last, width);
    name += extension.native();
    part.doc.set_path(input_name.has_parent_path() ? input_name.parent_path() / name
                                                   : std::filesystem::path(name));
    first += pages;
  }
  return corvel::ok();
}

}  // namespace ops
