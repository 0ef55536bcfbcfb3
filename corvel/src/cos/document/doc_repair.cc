// Mending damaged cross-reference data: the file is scanned for its objects
// when its tables fail, and the trailer's /Root is looked for again when it
// does not lead to the catalog. Saving refuses a /Root that leads nowhere.

#include <algorithm>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/filters/stream.h"
#include "cos/objects/object_numbers.h"
#include "cos/store/object_stream_members.h"
#include "cos/store/xref_scan.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "errors/pdf_error.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kRepairLog = "corvel::cos::doc";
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

// Where a number was defined more than once, the later definition is only
// a guess; an entry of `own` (the file's sections still trusted) that names
// one of the others is sound and keeps its object. Objects read through
// such entries before the rebuild read the same afterwards.
void keep_definitions_named(ScannedObjects& found, const std::vector<const XrefSection*>& own) {
  for (const auto& [number, earlier] : found.superseded()) {
    for (const XrefSection* section : own) {
      const XrefEntry entry = section->lookup(number);
      if (std::holds_alternative<XrefMissing>(entry)) continue;
      if (entry == earlier) found.keep(number, earlier);
      break;
    }
  }
}

}  // namespace

std::size_t Document::trusted_section_count() const {
  if (!chain_intact_) return xref_sections_.size();
  // Only up to the first of them that is damaged itself.
  const std::size_t intact = std::min(*chain_intact_, xref_sections_.size());
  for (std::size_t i = 0; i < intact; ++i) {
    if (xref_sections_[i]->is_damaged()) return i;
  }
  return intact;
}

Result<bool> Document::rebuild_xref() const {
  if (number_refusal_) return *number_refusal_;
  if (rebuild_tried_) return false;
  rebuild_tried_ = true;
  const logging::RepairScope counted(repairs_.get());
  logging::warn(kRepairLog, label_ +
                                ": the cross-reference data are damaged; rebuilding them from "
                                "the objects found in the file");
  Result<ScannedFile> scanned = [&] {
    TakenSource source(source_, "rebuild_xref()");
    return scan_file(*source, header_offset_);
  }();
  if (!scanned) {
    if (is_object_number_beyond(scanned.error())) return refuse_numbers(std::move(scanned).error());
    logging::warn(kRepairLog, label_ + ": the file cannot be scanned: " + scanned.error().render());
    return false;
  }
  if (scanned->objects.empty()) {
    logging::warn(kRepairLog, label_ + ": no object found in the file");
    return false;
  }
  scanned_trailers_ = std::move(scanned->trailers);
  pin_changed_stream_lengths();
  // The sections read before the chain broke are newer than everything the
  // break hides, so what they say wins over the file's bytes; otherwise the
  // scan answers first.
  const std::size_t trusted = trusted_section_count();
  const std::size_t position = chain_intact_ ? trusted : 0;
  std::vector<const XrefSection*> own;
  for (std::size_t i = 0; i < trusted; ++i) own.push_back(xref_sections_[i].get());
  auto section = std::make_unique<ScannedXref>(std::move(scanned->objects));
  ScannedXref& found = *section;
  xref_sections_.insert(xref_sections_.begin() + static_cast<std::ptrdiff_t>(position),
                        std::move(section));
  // What was read through the damaged entries may be the wrong objects.
  cache_.drop_clean();
  object_streams_.clear();
  if (Result<void> members = add_object_stream_members(found, scanned->object_stream_candidates);
      !members) {
    return refuse_numbers(std::move(members).error());
  }
  keep_definitions_named(found.objects(), own);
  const std::uint32_t max = found.max_object_number();
  if (max == UINT32_MAX) {
    numbers_exhausted_ = true;
  } else if (max >= next_object_number_) {
    next_object_number_ = max + 1;
  }
  xref_rebuilt_ = true;
  cache_.drop_clean();
  object_streams_.clear();
  return true;
}

Result<bool> Document::mend_wrong_entry() const {
  if (!rebuild_tried_ || number_refusal_) return rebuild_xref();
  // An entry of a section that the rebuild left before the objects it found
  // holds another object: those sections are trusted no more, and the
  // objects found answer first.
  if (!xref_rebuilt_) return false;
  for (std::size_t i = 1; i < xref_sections_.size(); ++i) {
    if (dynamic_cast<const ScannedXref*>(xref_sections_[i].get()) == nullptr) continue;
    logging::warn(kRepairLog, label_ +
                                  ": a cross-reference entry read before the damage holds "
                                  "another object; the objects found in the file are read first");
    std::rotate(xref_sections_.begin(), xref_sections_.begin() + static_cast<std::ptrdiff_t>(i),
                xref_sections_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    cache_.drop_clean();
    object_streams_.clear();
    return true;
  }
  return false;
}

Result<bool> Document::find_hidden_object(std::uint32_t number) const {
  if (!chain_turned_back_ || rebuild_tried_ || number_refusal_) return false;
  logging::warn(kRepairLog,
                label_ + ": object " + std::to_string(number) +
                    " is listed by no cross-reference section, and the chain of sections "
                    "turns back at offset " +
                    std::to_string(*chain_turned_back_) +
                    ", so the sections before it are looked for in the file");
  // Every section read is newer than what the chain hides.
  chain_intact_ = xref_sections_.size();
  return rebuild_xref();
}

Result<void> Document::look_behind_turned_back_chain() {
  if (!chain_turned_back_ || chain_intact_) return ok();
  const Object* size = trailer_.get("Size");
  const std::optional<double> declared = size != nullptr ? size->as_number() : std::nullopt;
  if (!declared) return ok();
  // Each number costs a lookup in every section: a hostile /Size, or a
  // chain of very many sections, is looked at no further than this many
  // lookups; what lies beyond is found when it is read.
  constexpr std::uint64_t kMostLookups = std::uint64_t{1} << 24;
  const std::uint64_t end = std::min({saturating_cast<std::uint64_t>(*declared),
                                      std::uint64_t{next_object_number_},
                                      kMostLookups / std::max<std::size_t>(1, xref_sections_.size())});
  for (std::uint64_t n = 1; n < end; ++n) {
    const auto number = static_cast<std::uint32_t>(n);
    if (!std::holds_alternative<XrefMissing>(find_xref(number))) continue;
    Result<bool> found = find_hidden_object(number);
    if (!found) return std::move(found).error();
    break;
  }
  return ok();
}

Error Document::refuse_numbers(Error error) const {
  number_refusal_ = error;
  return error;
}

Result<void> Document::add_object_stream_members(ScannedXref& found,
                                                 const std::vector<std::uint32_t>& candidates) const {
  // The data of an object stream in an encrypted file are encrypted: its
  // members stay where the file's own sections place them.
  if (is_encrypted()) return ok();
  for (std::uint32_t number : candidates) {
    const XrefEntry entry = found.objects().find(number);
    const auto* at = std::get_if<XrefOffset>(&entry);
    if (at == nullptr) continue;
    Result<IndirectObject> parsed = [&]() -> Result<IndirectObject> {
      TakenSource source(source_, "rebuild_xref()::ObjStm");
      BufferedReader reader(*source, source->wants_buffering());
      const std::uint64_t offset = header_offset_ + at->offset;
      auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(offset));
      if (!moved) return std::move(moved).error();
      ParseState state(reader, label_, offset);
      return parse_indirect_object(state);
    }();
    const Stream* stream = parsed ? parsed->object.as_stream() : nullptr;
    if (stream == nullptr || !is_named(stream->dictionary, "Type", "ObjStm")) continue;
    Result<HeldObjectStream> held = read_object_stream(number, *stream);
    if (!held) {
      if (is_object_number_beyond(held.error())) return std::move(held).error();
      logging::warn(kRepairLog, label_ + ": the members of object stream " +
                                    std::to_string(number) +
                                    " cannot be read: " + held.error().render());
      continue;
    }
    for (std::uint32_t k = 0; k < held->ids.size(); ++k) {
      const std::uint32_t member = held->ids[k].index;
      // An object stream holds no streams, least of all itself.
      if (member == number || member == 0) continue;
      found.objects().define(member, XrefCompressed{number, k}, at->offset);
    }
  }
  return ok();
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
  if (Result<void> looked = look_behind_turned_back_chain(); !looked) return looked;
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
      logging::warn(kRepairLog,
                    label_ + ": /Root taken from the trailer at " + std::to_string(*at));
      return ok();
    }
    trailer_ = kept;
  }
  trailer_ = kept;
  if (std::optional<Id> catalog = find_catalog()) {
    logging::warn(kRepairLog, label_ + ": /Root is the catalog " + catalog->to_string());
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
  logging::error(kRepairLog, label_.empty() ? text : label_ + ": " + text);
  return Error::io(ErrorKind::InvalidData, std::move(text));
}

Result<void> Document::mark_rebuilt_objects_changed() {
  if (!xref_rebuilt_) return ok();
  const logging::RepairScope counted(repairs_.get());
  for_each_listed_object(*this, [&](Id id) {
    if (cache_.is_changed(id.index)) return true;
    Result<Object> object = get_object(id);
    if (!object) {
      logging::warn(kRepairLog,
                    label_ + ": object " + id.to_string() +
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
