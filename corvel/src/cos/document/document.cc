/*
 * Sets up a document's state and takes in its changes. Lookups walk the cross-reference sections
 * from the front, where commit_update inserts the section of each finished update. Changed objects
 * go into the cache, which write_update later reads, and their numbers are noted for the current
 * update scope.
 */
#include "cos/document/document.h"

#include "logging/log.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kDocumentLog = "corvel::cos::doc";

}  // namespace

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::new_document(std::uint8_t major, std::uint8_t minor) {
  Document doc;
  // Cross-reference streams exist from PDF 1.5 on: 1.4 gets a table, 1.5 and 2.0 do not.
  const bool table = major == 0 || (major == 1 && minor < 5);
  doc.xref_sections_.push_back(std::make_unique<EmptyXref>(table));
  doc.source_ = ReadWriteSeekBox(std::make_unique<MemoryReadWriteSeek>());
  doc.version_ = PdfVersion{major, minor};
  doc.header_offset_ = 0;
  // Zero means no earlier section: ChangeWriter then writes the %PDF header, only reachable
  // objects and no /Prev.
  doc.startxref_ = 0;
  doc.next_object_number_ = 1;
  return doc;
}

void Document::set_source(ReadWriteSeekBox source, std::filesystem::path path) {
  source_ = std::move(source);
  // These were decoded from the old source and must not answer for the new one.
  object_streams_.clear();
  // Copies made from here on read the new source.
  stream_data_file_.reset();
  stream_data_shared_ = false;
  path_ = std::move(path);
  label_ = path_.string();
}

void Document::set_path(std::filesystem::path path) {
  path_ = std::move(path);
  label_ = path_.string();
}

XrefEntry Document::lookup_xref(std::uint32_t number, std::uint16_t generation) const {
  for (const auto& section : xref_sections_) {
    XrefEntry entry = section->lookup_checked(number, generation);
    // Any answer but XrefMissing ends the search, so a newer section hides what older ones say.
    if (!std::holds_alternative<XrefMissing>(entry)) return entry;
  }
  return XrefMissing{};
}

XrefEntry Document::find_xref(std::uint32_t number) const {
  for (const auto& section : xref_sections_) {
    XrefEntry entry = section->lookup(number);
    if (!std::holds_alternative<XrefMissing>(entry)) return entry;
  }
  return XrefMissing{};
}

void Document::set_object(Id id, Object object) {
  // An equal object is not noted as a change either, so a later update_object_once in this scope
  // can still win.
  if (const Object* cached = cache_.get(id); cached != nullptr && *cached == object) return;
  cache_.insert(id.index, id.generation, std::move(object), false);
  note_scope_change(id.index);
}

void Document::update_object_once(Id id, Object object) {
  // If object 5 was changed before begin_update_scope, this is false and the update is stored; a
  // second, different one in the same scope is dropped.
  const bool already_modified = is_changed_in_scope(id.index);
  const Object* cached = cache_.get(id);
  if (cached != nullptr && *cached == object) return;
  if (cached != nullptr && already_modified) {
    if (logging::enabled(logging::Level::Debug)) {
      logging::debug(kDocumentLog,
                     "Ignoring second attempt to update " + id.to_string() + " with " +
                         object.fmt_display() +
                         ".  Keeping the value first updated: " + cached->fmt_display() + ".");
    }
    return;
  }
  cache_.insert(id.index, id.generation, std::move(object), false);
  note_scope_change(id.index);
}

void Document::set_trailer(Dictionary trailer) {
  // Compared before the move below, and once true it stays true, even if the earlier trailer is
  // set again.
  trailer_modified_ = trailer_modified_ || !(trailer == trailer_);
  trailer_ = std::move(trailer);
}

}  // namespace corvel::cos
