// Numbers for new objects: above the numbers of the document's own objects
// and clear of every number its input refers to, so that a reference to an
// object the input lacks, which every reader reads as null, never comes to
// name a new object.

#include <algorithm>
#include <limits>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/reference_finder.h"
#include "cos/store/reference_scan.h"
#include "errors/stop.h"
#include "logging/log.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kLog = "corvel::cos::doc";

// The decoded data of all object streams read for references together.
// Real files' object streams decode to a few hundred MiB at most; past
// this a file is a decompression bomb, whose rest would only cost time.
constexpr std::uint64_t kMaxObjectStreamBytesRead = std::uint64_t{1} << 30;

}  // namespace

Id Document::reserve_object_number() {
  const ReferencedNumbers& referenced = referenced_numbers();
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  if (!numbers_exhausted_) {
    const std::uint64_t number = referenced.first_free_from(next_object_number_);
    if (number < kLargest) {
      next_object_number_ = static_cast<std::uint32_t>(number + 1);
      return Id{static_cast<std::uint32_t>(number), 0};
    }
    numbers_exhausted_ = true;
    if (number == kLargest) {
      next_object_number_ = static_cast<std::uint32_t>(kLargest);
      unused_search_from_ = 1;
      return Id{static_cast<std::uint32_t>(kLargest), 0};
    }
  }
  // Every number up to the largest was given: unused ones are searched for,
  // upward, so that none is given twice even before its object is stored.
  for (std::uint64_t number = referenced.first_free_from(unused_search_from_); number <= kLargest;
       number = referenced.first_free_from(number + 1)) {
    if (is_number_in_use(static_cast<std::uint32_t>(number))) continue;
    unused_search_from_ = number + 1;
    return Id{static_cast<std::uint32_t>(number), 0};
  }
  stop("No object number is left for a new object.");
}

Id Document::add_object(Object object) {
  const Id id = reserve_object_number();
  cache_.insert(id.index, id.generation, std::move(object), false);
  note_scope_change(id.index);
  return id;
}

bool Document::is_number_in_use(std::uint32_t number) const {
  if (number == 0 || cache_.contains(number)) return true;
  for (const auto& section : xref_sections_) {
    if (!std::holds_alternative<XrefMissing>(section->lookup(number))) return true;
  }
  return false;
}

const ReferencedNumbers& Document::referenced_numbers() const {
  if (referenced_) return *referenced_;
  if (!has_input_) return referenced_.emplace(next_object_number_);
  Result<ReferencedNumbers> read = read_referenced_numbers();
  if (read) return referenced_.emplace(std::move(*read));
  Error error = std::move(read).error().context(
      "reading the object numbers the file refers to, which no new object may take");
  logging::warn(kLog, label_ + ": " + error.render());
  referenced_error_ = std::move(error);
  return referenced_.emplace(next_object_number_);
}

Result<ReferencedNumbers> Document::read_referenced_numbers() const {
  ReferencedNumbers found(next_object_number_);
  {
    TakenSource source(source_, "read_referenced_numbers()");
    if (Result<void> scanned = scan_references(*source, found); !scanned) {
      return std::move(scanned).error();
    }
  }
  // The data of an encrypted file's object streams are encrypted.
  if (!is_encrypted()) note_object_stream_references(found);
  return found;
}

// Older sections count too: their objects stay in the file. An object
// stream that cannot be read is read by no reader either, and one that
// breaks off gives the references before the break.
void Document::note_object_stream_references(ReferencedNumbers& found) const {
  std::vector<std::uint32_t> streams;
  for (const auto& section : xref_sections_) {
    if (section->is_table()) continue;  // tables list no object streams
    for (const XrefRange& range : section->ranges()) {
      for (std::uint64_t n = range.first; n < range.first + range.count; ++n) {
        const XrefEntry entry = section->lookup(static_cast<std::uint32_t>(n));
        const auto* in = std::get_if<XrefCompressed>(&entry);
        if (in != nullptr && (streams.empty() || streams.back() != in->stream)) {
          streams.push_back(in->stream);
        }
      }
    }
  }
  std::sort(streams.begin(), streams.end());
  streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  std::uint64_t budget = kMaxObjectStreamBytesRead;
  for (std::uint32_t number : streams) {
    if (budget == 0) break;
    const XrefEntry entry = find_xref(number);
    const auto* at = std::get_if<XrefOffset>(&entry);
    if (at == nullptr) continue;
    // A stream whose members were read lately is held decoded already.
    if (const HeldObjectStream* held = object_streams_.find(number, at->offset)) {
      const std::string_view data = std::string_view(held->data).substr(
          0, static_cast<std::size_t>(std::min<std::uint64_t>(held->data.size(), budget)));
      note_references(data, 0, found);
      budget -= data.size();
      continue;
    }
    // Read without caching: an edit that is under way keeps its cache.
    Result<Loaded> loaded = load_objects(number, at->generation);
    if (!loaded || loaded->objects.empty()) continue;
    const Stream* stream = loaded->objects.back().second.as_stream();
    if (stream == nullptr) continue;
    PieceReferences references(found);
    const Result<void> read = with_decoded_stream(
        "read_referenced_numbers()", *stream, [&](std::string_view piece) -> Result<void> {
          const std::size_t taken =
              static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), budget));
          references.feed(piece.substr(0, taken));
          budget -= taken;
          if (budget == 0) return Error::io(ErrorKind::InvalidData, "too much object stream data");
          return ok();
        });
    if (!read && logging::enabled(logging::Level::Debug)) {
      logging::debug(kLog, label_ + ": object stream " + Id{number, 0}.to_string() +
                               " read for references in part: " + read.error().render());
    }
  }
}

}  // namespace corvel::cos
