// Mending damaged cross-reference data: the file is scanned for its objects
// when its tables fail, and the trailer's /Root is looked for again when it
// does not lead to the catalog. Saving refuses a /Root that leads nowhere.

#include <string>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/filters/stream.h"
#include "cos/objects/object_numbers.h"
#include "cos/store/xref_scan.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "errors/pdf_error.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kLog = "corvel::cos::doc";
// Objects read between two cache sweeps while looking for the catalog.
constexpr std::uint64_t kSweepEvery = 1000;

bool is_named(const Dictionary& dictionary, std::string_view key, std::string_view value) {
  const Object* entry = dictionary.get(key);
  const Name* name = entry != nullptr ? entry->as_name() : nullptr;
  return name != nullptr && *name == value;
}

// Streams that only carry the old cross-reference data: a save writes its own.
bool is_xref_machinery(const Object& object) {
  const Stream* stream = object.as_stream();
  return stream != nullptr && (is_named(stream->dictionary, "Type", "XRef") ||
                               is_named(stream->dictionary, "Type", "ObjStm"));
}

}  // namespace

Result<bool> Document::rebuild_xref() const {
  if (number_refusal_) return *number_refusal_;
  if (rebuild_tried_) return false;
  rebuild_tried_ = true;
  logging::warn(kLog, label_ + ": the cross-reference data are damaged; rebuilding them from "
                               "the objects found in the file");
  Result<ScannedFile> scanned = [&] {
    TakenSource source(source_, "rebuild_xref()");
    return scan_file(*source, header_offset_);
  }();
  if (!scanned) {
    if (is_object_number_beyond(scanned.error())) return refuse_numbers(std::move(scanned).error());
    logging::warn(kLog, label_ + ": the file cannot be scanned: " + scanned.error().render());
    return false;
  }
  if (scanned->objects.empty()) {
    logging::warn(kLog, label_ + ": no object found in the file");
    return false;
  }
  scanned_trailers_ = std::move(scanned->trailers);
  // Where a number was found more than once, the later place is only a
  // guess; an entry of the file's own that points at one of its heads is
  // sound and keeps its object. Objects read through such entries before
  // the rebuild read the same afterwards.
  for (const auto& [number, earlier] : scanned->superseded) {
    const XrefEntry own = find_xref(number);
    const auto* at = std::get_if<XrefOffset>(&own);
    if (at != nullptr && *at == earlier) scanned->objects[number] = earlier;
  }
  pin_changed_stream_lengths();
  auto section = std::make_unique<ScannedXref>(std::move(scanned->objects));
  const std::uint32_t max = section->max_object_number();
  if (max == UINT32_MAX) {
    numbers_exhausted_ = true;
  } else if (max >= next_object_number_) {
    next_object_number_ = max + 1;
  }
  xref_sections_.insert(xref_sections_.begin(), std::move(section));
  xref_rebuilt_ = true;
  // What was read through the damaged entries may be the wrong objects.
  cache_.drop_clean();
  object_streams_.clear();
  return true;
}

Error Document::refuse_numbers(Error error) const {
  number_refusal_ = error;
  return error;
}

void Document::pin_changed_stream_lengths() const {
  // Data in another document's file are measured by that document's table.
  if (stream_origin_ != nullptr) return;
  for (Id id : cache_.changed_ids()) {
    auto entry = cache_.get_for_writing(id);
    if (!entry) continue;
    if (const auto* kept = std::get_if<const DehydratedObject*>(&entry->first)) {
      const auto* stream = std::get_if<DehydratedStream>(*kept);
      // Only a dictionary with a reference in it needs to be read again.
      if (stream == nullptr || !stream->source.is_file() ||
          stream->dictionary_bytes.find(" R") == std::string::npos) {
        continue;
      }
    }
    Object* object = cache_.get(id);
    Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr || !stream->source.is_file()) continue;
    const Object* length = stream->dictionary.get("Length");
    if (length == nullptr || !length->as_ref()) continue;
    const std::uint64_t declared = read_length(*stream, *this);
    if (declared == kNoLength) {
      stream->dictionary.remove("Length");
    } else {
      stream->dictionary.set("Length", Object::number(static_cast<double>(declared)));
    }
  }
}

bool Document::root_is_dictionary(std::string_view required_key) const {
  const Object* root = trailer_.get("Root");
  if (root == nullptr) return false;
  Result<Object> resolved = resolve(*root);
  if (!resolved) {
    // The catalog of an encrypted file may sit in an object stream that
    // cannot be read: that is no damage.
    const PdfError* pdf = resolved.error().pdf_error();
    return pdf != nullptr && pdf->get_if<PdfError::Encrypted>() != nullptr;
  }
  const Dictionary* catalog = resolved->as_dictionary();
  return catalog != nullptr && (required_key.empty() || catalog->contains(required_key));
}

std::optional<Id> Document::find_catalog() const {
  std::optional<Id> catalog;
  CacheSweep sweep = CacheSweep::at_end(kSweepEvery);
  for_each_listed_object(*this, [&](Id id) {
    Result<Object> object = get_object(id);
    const Dictionary* dictionary = object ? object->as_dictionary() : nullptr;
    if (dictionary != nullptr && is_named(*dictionary, "Type", "Catalog")) {
      catalog = id;
      return false;
    }
    sweep.tick(cache_);
    return true;
  });
  return catalog;
}

Result<void> Document::repair_after_open(std::optional<Error> damage) {
  // No section was read: the file's own data could not be followed at all.
  const bool no_section = xref_sections_.empty();
  bool damaged = damage.has_value();
  for (const auto& section : xref_sections_) damaged = damaged || section->is_damaged();
  if (damaged) {
    if (Result<bool> rebuilt = rebuild_xref(); !rebuilt) return std::move(rebuilt).error();
  }
  if (Result<void> mended = mend_root(no_section); !mended) return mended;
  if (!damage || root_is_dictionary("Pages")) return ok();
  return std::move(*damage).context(
      "the cross-reference data cannot be read, and scanning the file finds no catalog with "
      "pages");
}

Result<void> Document::mend_root(bool no_trailer) {
  if (!trailer_.contains("Root") && !xref_rebuilt_) return ok();
  if (root_is_dictionary()) return ok();
  if (!xref_rebuilt_) {
    Result<bool> rebuilt = rebuild_xref();
    if (!rebuilt) return std::move(rebuilt).error();
    if (!*rebuilt) return ok();
  }
  if (root_is_dictionary()) return ok();
  const Dictionary kept = trailer_;
  // The newest trailer found in the file whose /Root leads to a dictionary;
  // where no trailer was read, the whole of it.
  for (auto at = scanned_trailers_.rbegin(); at != scanned_trailers_.rend(); ++at) {
    Result<Dictionary> found = [&]() -> Result<Dictionary> {
      TakenSource source(source_, "repair_after_open()");
      BufferedReader reader(*source, source->wants_buffering());
      auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(*at));
      if (!moved) return std::move(moved).error();
      ParseState state(reader, label_, *at);
      return parse_trailer(state);
    }();
    const Object* root = found ? found->get("Root") : nullptr;
    if (root == nullptr) continue;
    if (no_trailer) {
      trailer_ = std::move(*found);
      // Links to sections that are not followed.
      trailer_.remove("Prev");
      trailer_.remove("XRefStm");
    } else {
      trailer_.set("Root", *root);
    }
    if (root_is_dictionary()) {
      logging::warn(kLog, label_ + ": /Root taken from the trailer at " + std::to_string(*at));
      return ok();
    }
    trailer_ = kept;
  }
  trailer_ = kept;
  if (std::optional<Id> catalog = find_catalog()) {
    logging::warn(kLog, label_ + ": /Root is the catalog " + catalog->to_string());
    trailer_.set("Root", Object(*catalog));
  }
  return ok();
}

Result<void> Document::check_root_before_save() const {
  const Object* root = trailer_.get("Root");
  if (root == nullptr || root_is_dictionary()) return ok();
  std::string text = "the trailer's /Root " + root->fmt_display() +
                     " does not lead to a dictionary, so the saved file would not open";
  // The log line names the file; whoever reports the error names it once.
  logging::error(kLog, label_.empty() ? text : label_ + ": " + text);
  return Error::io(ErrorKind::InvalidData, std::move(text));
}

Result<void> Document::mark_rebuilt_objects_changed() {
  if (!xref_rebuilt_) return ok();
  for_each_listed_object(*this, [&](Id id) {
    if (cache_.is_changed(id.index)) return true;
    Result<Object> object = get_object(id);
    if (!object) {
      logging::warn(kLog, label_ + ": object " + id.to_string() +
                              " cannot be read and is not saved again: " + object.error().render());
      return true;
    }
    if (object->is_null() || is_xref_machinery(*object)) return true;
    cache_.insert(id.index, id.generation, std::move(*object), false);
    return true;
  });
  return ok();
}

}  // namespace corvel::cos
