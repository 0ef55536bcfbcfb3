#include "pdf/xobject/import_pages.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "cos/lookup/path.h"
#include "logging/log.h"
#include "pdf/annotations/annotations.h"
#include "pdf/annotations/field_ties.h"
#include "pdf/content/content_streams.h"
#include "pdf/copy/catalog_entries.h"
#include "pdf/copy/object_copier.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_fault.h"
#include "pdf/pages/page_walk.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

namespace {

cos::Name key(std::string_view name) { return cos::Name::from_bytes(name); }

// The page's matrix as the form carries it: a quarter turn of 0 gives
// -0 entries, which mean the same and read badly.
Matrix without_negative_zeros(Matrix m) {
  for (double* v : {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f}) *v += 0.0;
  return m;
}

// What the first pass makes of a page: the form as a stream (the page's
// one content stream, moved over with its filters) or as a dictionary
// still waiting for the merged content of several streams.
struct PreparedForm {
  std::vector<AnnotationRecord> annotations;
  cos::Object form;
  Rectangle placed_box;
  Rectangle placed_trim_box;
  Matrix matrix;
};

// Keeps both caches small over a long import: the source and the target
// take turns at being marked and trimmed, page by page, in both passes.
struct ImportSweeps {
  cos::CacheSweep source{2, 1, 2};
  cos::CacheSweep target{2, 2, 1};

  void tick(cos::Document& source_doc, cos::Document& target_doc) {
    source_doc.sweep_cache(source);
    target_doc.sweep_cache(target);
  }
};

struct ImportState {
  const PageProgress& progress;
  cos::Object metadata;
  FieldIds fields;
  const FieldTies& ties;
  ObjectCopier& copier;
  std::vector<PreparedForm> prepared;
  ImportSweeps sweeps;
};

Result<void> page_to_xobject(ImportState& state, cos::Document& source, std::uint64_t page_index,
                             const AncestorStack& ancestors) {
  if (state.progress) state.progress(page_index);
  cos::Dictionary form{{key("Type"), cos::Object::name("XObject")},
                       {key("Subtype"), cos::Object::name("Form")}};
  Result<Rectangle> visible = visible_box(source, ancestors);
  if (!visible) return std::move(visible).error();
  Result<Matrix> matrix = page_matrix(source, ancestors);
  if (!matrix) return std::move(matrix).error();
  *matrix = without_negative_zeros(*matrix);
  form.insert(key("BBox"), rectangle_object(*visible));
  // An unturned page's matrix is the identity, which a form without
  // /Matrix has already; on a book of many pages it would be most of what
  // the forms' dictionaries hold.
  if (*matrix != Matrix::identity()) form.insert(key("Matrix"), matrix_object(*matrix));
  PreparedForm prepared;
  prepared.matrix = *matrix;
  prepared.placed_box = visible->transform(*matrix);
  prepared.placed_trim_box = prepared.placed_box;
  // Most pages have no TrimBox: they are asked for it without an error.
  if (ancestors.page().get("TrimBox") != nullptr) {
    Result<Rectangle> trim =
        Rectangle::from_lookup(source, get_page_attribute(source, ancestors, "TrimBox"));
    // As readers take it: only as far as the page shows.
    const std::optional<Rectangle> shown = trim ? trim_within(*trim, *visible) : std::nullopt;
    if (shown) prepared.placed_trim_box = shown->transform(*matrix);
  }
  if (state.metadata.as_ref()) form.insert(key("Metadata"), state.metadata);

  Result<std::vector<AnnotationRecord>> annotations =
      read_annotations(source, get_raw_page_attribute(ancestors, "Annots"), state.fields);
  if (!annotations) return std::move(annotations).error();
  for (AnnotationRecord& record : *annotations) {
    record.dictionary.remove("P");
    if (record.id) state.ties.tie(*record.id, record.dictionary);
    cos::Object copy(std::move(record.dictionary));
    Result<void> copied = state.copier.deep_copy(copy);
    if (!copied) return copied;
    record.dictionary = std::move(*copy.as_dictionary());
    // Only a copy that something else refers to is worth keeping the
    // number of; an annotation nothing names gets a new one where it lands.
    if (record.id) record.id = state.copier.find_copy(*record.id);
  }
  prepared.annotations = std::move(*annotations);
  form.insert(key("Resources"), get_raw_page_attribute(ancestors, "Resources"));

  cos::Object content;
  if (const cos::Object* stored = ancestors.page().get("Contents")) content = *stored;
  if (const std::optional<cos::Id> id = content.as_ref()) {
    Result<cos::Object> fetched = fetch_carried(source, *id);
    if (!fetched) return std::move(fetched).error();
    content = std::move(*fetched);
  }
  if (cos::Stream* stream = content.as_stream()) {
    for (std::string_view moved : {"Length", "Filter", "DecodeParms"}) {
      if (std::optional<cos::Object> value = stream->dictionary.remove(moved)) {
        form.insert(key(moved), std::move(*value));
      }
    }
    stream->dictionary = std::move(form);
    Result<void> copied = state.copier.deep_copy(content);
    if (!copied) return copied;
    prepared.form = std::move(content);
  } else {
    cos::Object dictionary(std::move(form));
    Result<void> copied = state.copier.deep_copy(dictionary);
    if (!copied) return copied;
    prepared.form = std::move(dictionary);
  }
  state.prepared.push_back(std::move(prepared));

  state.sweeps.tick(source, state.copier.destination());
  return ok();
}

cos::Dictionary& form_dictionary(PreparedForm& prepared) {
  if (cos::Stream* stream = prepared.form.as_stream()) return stream->dictionary;
  return *prepared.form.as_dictionary();
}

// The /Resources of a form when it is a dictionary written into it.
const cos::Dictionary* direct_resources(PreparedForm& prepared) {
  const cos::Object* value = form_dictionary(prepared).get("Resources");
  return value != nullptr ? value->as_dictionary() : nullptr;
}

std::size_t decimal_digits(std::uint32_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Pages whose resources are one dictionary written into a /Pages node (or
// the same dictionary written into each page) would give every form its own
// copy. A dictionary that forms repeat becomes one object they all refer
// to, where that is shorter than the copies: the object costs its own bytes
// and about two dozen of object-stream bookkeeping, each form saves the
// dictionary less the reference.
void share_repeated_resources(cos::Document& target, std::vector<PreparedForm>& prepared) {
  constexpr std::size_t kObjectCost = 24;
  std::unordered_map<std::size_t, std::vector<std::size_t>> groups_by_hash;
  // Each group: the forms whose resources are equal, and their length.
  struct Group {
    std::vector<std::size_t> forms;
    std::size_t length = 0;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const cos::Dictionary* resources = direct_resources(prepared[i]);
    if (resources == nullptr) continue;
    std::string bytes;
    StringSink sink(bytes);
    if (!resources->render(sink, 0)) continue;
    std::vector<std::size_t>& candidates = groups_by_hash[std::hash<std::string>{}(bytes)];
    auto same = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t g) {
      return *direct_resources(prepared[groups[g].forms.front()]) == *resources;
    });
    if (same != candidates.end()) {
      groups[*same].forms.push_back(i);
      continue;
    }
    candidates.push_back(groups.size());
    groups.push_back(Group{{i}, bytes.size()});
  }
  for (const Group& group : groups) {
    const std::size_t n = group.forms.size();
    const std::size_t reference = decimal_digits(target.next_object_number()) + 4;
    if (n < 2 || group.length <= reference ||
        n * (group.length - reference) <= group.length + kObjectCost) {
      continue;
    }
    const cos::Id id = target.reserve_object_number();
    target.set_object(id, cos::Object(*direct_resources(prepared[group.forms.front()])));
    for (std::size_t i : group.forms) {
      form_dictionary(prepared[i]).insert(key("Resources"), cos::Object(id));
    }
  }
}

Result<XObjectPage> finish_xobject(PreparedForm& prepared, cos::Document& target,
                                   const cos::Document& source, const AncestorStack& ancestors) {
  const cos::Id id = target.reserve_object_number();
  if (prepared.form.as_stream() != nullptr) {
    target.set_object(id, std::move(prepared.form));
  } else if (cos::Dictionary* dictionary = prepared.form.as_dictionary()) {
    Result<std::string> content = merge_contents(source, ancestors);
    if (!content) return std::move(content).error();
    cos::Stream stream;
    stream.dictionary = std::move(*dictionary);
    stream.dictionary.insert(key("Length"), cos::Object::number(static_cast<double>(content->size())));
    if (!content->empty()) stream.dictionary.insert(key("Filter"), cos::Object::name("FlateDecode"));
    stream.source = cos::StreamSource::in_memory(std::move(*content));
    target.set_object(id, cos::Object::from_stream(std::move(stream)));
  } else {
    return Error::io(ErrorKind::InvalidData, "Expected a stream or dict while creating xobject.");
  }
  return XObjectPage{prepared.matrix, std::move(prepared.annotations), id, prepared.placed_box,
                     prepared.placed_trim_box};
}

}  // namespace

Result<std::vector<XObjectPage>> import_pages_as_xobjects(cos::Document& target,
                                                          cos::Document& source,
                                                          const PageProgress& progress) {
  logging::trace("corvel::cos::path", "looking up /Root/AcroForm/Fields");
  FieldIds fields;
  if (Result<cos::Array> listed = cos::get_path<cos::Array>(source, source.trailer(),
                                                            cos::Path{"Root", "AcroForm", "Fields"})) {
    collect_field_ids(*listed, fields);
  }
  const FieldTies ties = FieldTies::read(source);
  CarryingResolver carrying(source);
  PageFilterResolver filter(carrying, {});
  FieldTieResolver tied(filter, ties);
  ObjectCopier copier(tied, target);
  Result<cos::Object> metadata = copy_catalog_entries(source, copier);
  if (!metadata) return std::move(metadata).error();

  ImportState state{progress, std::move(*metadata), std::move(fields), ties, copier, {}, {}};
  Result<void> first = visit_all_pages(
      source, [&state](cos::Document& doc, std::uint64_t index, cos::Id,
                       const AncestorStack& ancestors) -> Result<void> {
        Result<void> done = page_to_xobject(state, doc, index, ancestors);
        if (!done) return in_page_content(std::move(done).error(), index);
        return done;
      });
  if (!first) return std::move(first).error();
  share_repeated_resources(target, state.prepared);

  std::vector<XObjectPage> pages;
  pages.reserve(state.prepared.size());
  state.sweeps = ImportSweeps{};
  std::size_t next = 0;
  Result<void> second = visit_all_pages(
      source, [&](cos::Document& doc, std::uint64_t index, cos::Id,
                  const AncestorStack& ancestors) -> Result<void> {
        // Both walks read the same tree; a file whose tree reads differently
        // the second time is refused rather than given mismatched forms.
        if (next == state.prepared.size()) {
          return Error::io(ErrorKind::InvalidData,
                           "Expected a prepared form for every page while creating xobject.");
        }
        Result<XObjectPage> page = finish_xobject(state.prepared[next++], target, doc, ancestors);
        if (!page) return in_page_content(std::move(page).error(), index);
        pages.push_back(std::move(*page));
        state.sweeps.tick(doc, target);
        return ok();
      });
  if (!second) return std::move(second).error();
  if (next != state.prepared.size()) {
    return Error::io(ErrorKind::InvalidData,
                     "Expected a prepared form for every page while creating xobject.");
  }
  return pages;
}

std::vector<XObjectPage> clone_xobject_pages(const std::vector<XObjectPage>& pages) {
  return pages;
}

}  // namespace corvel::pdf
