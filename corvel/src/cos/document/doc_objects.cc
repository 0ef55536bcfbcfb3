// Reading objects: from the cache, else from the source at a byte offset or
// out of an object stream.

#include <algorithm>
#include <limits>

#include "cos/filters/stream.h"
#include "cos/document/document.h"
#include "cos/objects/object_numbers.h"
#include "cos/store/object_stream_members.h"
#include "cos/store/stream_end.h"
#include "cos/syntax/parser.h"
#include "cos/write/stream_copy.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "errors/encrypted_input.h"
#include "errors/refuse.h"
#include "numbers/saturate.h"
#include "text/path_display.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kObjectsLog = "corvel::cos::doc";

// The data of a stream that lies in another document's file, read whole.
Result<std::string> read_elsewhere(const StreamSource::Elsewhere& at) {
  std::string bytes;
  StringSink sink(bytes);
  if (Result<void> r = at.file->copy(at.offset, at.length, at.framed, sink); !r) {
    return std::move(r).error();
  }
  return bytes;
}

// Marks an object number as being loaded for as long as the guard lives.
class LoadingGuard {
 public:
  LoadingGuard(std::vector<std::uint32_t>& loading, std::uint32_t number) : loading_(loading) {
    loading_.push_back(number);
  }
  ~LoadingGuard() { loading_.pop_back(); }
  LoadingGuard(const LoadingGuard&) = delete;
  LoadingGuard& operator=(const LoadingGuard&) = delete;

 private:
  std::vector<std::uint32_t>& loading_;
};

// Where the objects start: /First, when it is a whole number.
std::optional<std::uint64_t> header_end(const Dictionary& dictionary) {
  const Object* first = dictionary.get("First");
  const std::optional<double> n = first != nullptr ? first->as_number() : std::nullopt;
  if (!n || *n < 0 || *n != static_cast<double>(saturating_cast<std::uint64_t>(*n))) {
    return std::nullopt;
  }
  return saturating_cast<std::uint64_t>(*n);
}

// Members handed out by one decoding of an object stream, from the one asked
// for on: its neighbours are usually read next, but caching every member of
// a stream of 400,000 would hold far more than is read before the next cache
// sweep. The others are parsed from the held data when asked for.
constexpr std::uint32_t kMembersPerDecode = 4096;

}  // namespace

Result<Object> Document::get_object(Id id) const {
  if (number_refusal_) return *number_refusal_;
  if (const Object* cached = cache_.get(id)) return *cached;
  const logging::RepairScope counted(repairs_.get());
  // An object whose own loading needs the object (a stream's /Length that
  // points into the stream itself) can never be read: refuse it instead of
  // recursing.
  if (is_loading(id.index)) {
    return Error::io(ErrorKind::InvalidData,
                     "object " + id.to_string() + " is needed to read itself");
  }
  auto loaded = [&] {
    LoadingGuard guard(loading_, id.index);
    return load_objects(id.index, id.generation);
  }();
  if (!loaded) return std::move(loaded).error();
  std::optional<Object> uncached;
  cache_loaded(id, std::move(*loaded), uncached);
  if (uncached) return std::move(*uncached);
  if (const Object* cached = cache_.get(id)) return *cached;
  return Object();
}

Result<bool> Document::is_null_object(Id id) const {
  if (const Object* cached = cache_.get(id)) return cached->is_null();
  Result<Object> object = get_object(id);
  if (!object) return std::move(object).error();
  return object->is_null();
}

// A member of an object stream never replaces a cached object. A loaded
// object never replaces a changed one, even of another generation: the
// change would be lost; the object read is then handed out without being
// cached.
void Document::cache_loaded(Id requested, Loaded loaded, std::optional<Object>& uncached) const {
  for (auto& [id, object] : loaded.objects) {
    if (loaded.object_stream) {
      if (!cache_.contains(id.index)) cache_.insert(id.index, id.generation, std::move(object), true);
      continue;
    }
    if (cache_.is_changed(id.index)) {
      if (id == requested) uncached = std::move(object);
      continue;
    }
    cache_.insert(id.index, id.generation, std::move(object), true);
  }
}

Result<Document::Loaded> Document::load_objects(std::uint32_t number,
                                                std::uint16_t generation) const {
  const XrefEntry entry = lookup_xref(number, generation);
  if (const auto* at = std::get_if<XrefOffset>(&entry)) {
    return load_at_offset(Id{number, generation}, at->offset);
  }
  if (const auto* in = std::get_if<XrefCompressed>(&entry)) {
    return load_compressed(Id{number, generation}, *in);
  }
  if (std::holds_alternative<XrefMissing>(entry)) {
    Result<bool> found = find_hidden_object(number);
    if (!found) return std::move(found).error();
    if (*found) return load_objects(number, generation);
  }
  Loaded none;
  none.objects.emplace_back(Id{number, generation}, Object());
  return none;
}

Result<Document::Loaded> Document::load_at_offset(Id id, std::uint64_t offset) const {
  const std::uint64_t at = offset > std::numeric_limits<std::uint64_t>::max() - header_offset_
                               ? std::numeric_limits<std::uint64_t>::max()
                               : header_offset_ + offset;
  if (at > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Error::io(ErrorKind::InvalidInput, "object offset beyond any file");
  }
  Result<IndirectObject> parsed = [&]() -> Result<IndirectObject> {
    TakenSource source(source_, "load_objects()::Offset");
    BufferedReader reader(*source, source->wants_buffering());
    auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(at));
    if (!moved) return std::move(moved).error();
    ParseState state(reader, label_, at);
    return parse_indirect_object(state);
  }();
  if (!parsed && is_object_number_beyond(parsed.error())) {
    return refuse_numbers(std::move(parsed).error());
  }
  // An entry that does not hold the object it names is damage: the file is
  // scanned for its objects, once, and the object looked up again.
  if (!parsed || parsed->id.index != id.index) {
    Result<bool> mended = mend_wrong_entry();
    if (!mended) return std::move(mended).error();
    if (*mended) return load_objects(id.index, id.generation);
  }
  if (!parsed) {
    return std::move(parsed).error().context("expected \"" + std::to_string(id.index) + " " +
                                             std::to_string(id.generation) + " obj\" at offset " +
                                             std::to_string(at));
  }
  Loaded loaded;
  loaded.objects.emplace_back(id, std::move(parsed->object));
  return loaded;
}

Result<Document::Loaded> Document::load_compressed(Id id, XrefCompressed at) const {
  const std::uint32_t stream_number = at.stream;
  const Id stream_id{stream_number, 0};
  // An object stream inside an object stream (itself among them) is refused
  // before anything is read: following it could recurse through a cycle of
  // streams.
  if (std::holds_alternative<XrefCompressed>(lookup_xref(stream_number, 0))) {
    return refuse(kObjectsLog, "compressed objects cannot be nested. " + id.to_string() + " " +
                                   stream_id.to_string());
  }
  if (is_loading(stream_number)) {
    return Error::io(ErrorKind::InvalidData,
                     "object stream " + stream_id.to_string() + " is needed to read itself");
  }
  // The data of an object stream in an encrypted file are encrypted, and
  // the library does not decrypt: say so instead of failing on garbage.
  if (is_encrypted()) return encrypted_file_error();
  // Data decoded from the stream object where the cross-reference data place
  // it now are still good: read the one member from them.
  const XrefEntry placed = lookup_xref(stream_number, 0);
  const auto* container_at = std::get_if<XrefOffset>(&placed);
  if (container_at != nullptr) {
    if (const HeldObjectStream* held = object_streams_.find(stream_number, container_at->offset)) {
      return members_of(*held, id, at, 1);
    }
  }
  auto container = [&] {
    LoadingGuard guard(loading_, stream_number);
    return load_objects(stream_number, 0);
  }();
  if (!container) return std::move(container).error();
  Stream* stream = container->objects.back().second.as_stream();
  if (stream == nullptr) {
    return refuse(kObjectsLog, "expect object " + id.to_string() + " to be a stream");
  }
  auto members = read_object_stream(stream_number, *stream);
  if (!members) {
    if (is_object_number_beyond(members.error())) return refuse_numbers(std::move(members).error());
    return std::move(members).error();
  }
  HeldObjectStream& held = *members;
  Loaded loaded = members_of(held, id, at, kMembersPerDecode);
  if (container_at != nullptr) {
    held.offset = container_at->offset;
    object_streams_.hold(std::move(held));
  }
  return loaded;
}

Result<HeldObjectStream> Document::read_object_stream(std::uint32_t number,
                                                      const Stream& stream) const {
  const Id stream_id{number, 0};
  auto decoded = [&]() -> Result<DecodedObjectStream> {
    LoadingGuard guard(loading_, number);
    auto chain = parse_filter_chain(*this, stream.dictionary);
    if (!chain) return std::move(chain).error();
    std::optional<DecodedObjectStream> list;
    Result<void> read = with_stream_data(
        "load_objects()::Compressed", stream, [&](ByteSource& raw) -> Result<void> {
          auto members = decode_object_stream(*chain, raw, stream_id, header_end(stream.dictionary));
          if (!members) return std::move(members).error();
          list = std::move(*members);
          return ok();
        });
    if (!read) return std::move(read).error();
    return std::move(*list);
  }();
  if (!decoded) return std::move(decoded).error();
  auto held = split_object_stream(std::move(*decoded), stream, stream_id);
  if (!held) return std::move(held).error();
  held->number = number;
  return held;
}

// The cross-reference data decide which objects live in the stream: a
// member is handed out only where they place it (so a header entry for
// the stream itself, or for an object stored elsewhere, is ignored).
Document::Loaded Document::members_of(const HeldObjectStream& held, Id id, XrefCompressed at,
                                      std::uint32_t limit) const {
  Loaded loaded;
  loaded.object_stream = Id{held.number, 0};
  const std::optional<std::uint32_t> asked = held.position_of(id.index, at.index);
  if (!asked) return loaded;
  loaded.objects.emplace_back(held.ids[*asked], read_member(held, *asked));
  const std::size_t end = std::min<std::size_t>(held.ids.size(), std::size_t{*asked} + limit);
  for (std::size_t k = std::size_t{*asked} + 1; k < end; ++k) {
    const Id member = held.ids[k];
    if (cache_.contains(member.index)) continue;
    const XrefEntry entry = lookup_xref(member.index, 0);
    const auto* placed = std::get_if<XrefCompressed>(&entry);
    if (placed == nullptr || placed->stream != held.number ||
        held.position_of(member.index, placed->index) != k) {
      continue;
    }
    loaded.objects.emplace_back(member, read_member(held, static_cast<std::uint32_t>(k)));
  }
  return loaded;
}

Result<void> Document::with_stream_source(const char* label, const Stream& stream,
                                          const StreamSourceUse& use) const {
  if (const StreamSource::Elsewhere* at = stream.source.as_elsewhere()) {
    // Data in another document's file are read whole: a stream that is
    // read is one being worked on. Their length was measured already.
    Result<std::string> bytes = read_elsewhere(*at);
    if (!bytes) return std::move(bytes).error();
    MemoryReadWriteSeek data(std::move(*bytes));
    return use(data, at->length, at->length);
  }
  const logging::RepairScope counted(repairs_.get());
  // A /Length given by reference is read before the source is taken.
  const std::uint64_t declared = read_length(stream, *this);
  TakenSource source(source_, label);
  BufferedReader reader(*source, source->wants_buffering());
  auto length = usable_length(stream, declared, reader, kObjectsLog);
  if (!length) return std::move(length).error();
  return use(reader, *length, declared);
}

Result<void> Document::with_stream_data(const char* label, const Stream& stream,
                                        const StreamDataUse& use) const {
  return with_stream_source(
      label, stream,
      [&](SeekableSource& reader, std::uint64_t length, std::uint64_t) -> Result<void> {
        auto raw = StreamDataReader::open(stream.source, reader, length);
        if (!raw) return std::move(raw).error();
        return use(*raw);
      });
}

Result<void> Document::with_decoded_stream(const char* label, const Stream& stream,
                                           const PieceConsumer& consume) const {
  const logging::RepairScope counted(repairs_.get());
  auto chain = parse_filter_chain(*this, stream.dictionary);
  if (!chain) return std::move(chain).error();
  return with_stream_data(
      label, stream, [&](ByteSource& raw) { return decode_stream_with(*chain, raw, consume); });
}

Result<void> Document::load_stream_into_memory(Stream& stream) const {
  if (const StreamSource::Elsewhere* at = stream.source.as_elsewhere()) {
    Result<std::string> bytes = read_elsewhere(*at);
    if (!bytes) return std::move(bytes).error();
    stream.source = StreamSource::in_memory(std::move(*bytes));
    return ok();
  }
  if (!stream.source.is_file()) return ok();
  return with_stream_source(
      "load_stream_into_memory", stream,
      [&](SeekableSource& reader, std::uint64_t length, std::uint64_t declared) -> Result<void> {
        auto loaded = load_source(stream.source, reader, length);
        if (!loaded) return loaded;
        // The data now say their length; a /Length that did not hold would lie.
        if (length != declared) {
          stream.dictionary.set("Length", Object::number(static_cast<double>(length)));
        }
        return ok();
      });
}

bool Document::is_loading(std::uint32_t number) const {
  return std::find(loading_.begin(), loading_.end(), number) != loading_.end();
}

Result<void> Document::carry_stream(Stream& stream) const {
  const StreamSource::File* at = stream.source.as_file();
  if (at == nullptr) return ok();
  if (!stream_data_shared_) {
    TakenSource source(source_, "carry_stream");
    auto shared = source->share_stream_data(path_display(path_));
    if (!shared) return std::move(shared).error();
    stream_data_file_ = std::move(*shared);
    stream_data_shared_ = true;
  }
  if (stream_data_file_ == nullptr) return load_stream_into_memory(stream);
  const std::uint64_t offset = at->offset;
  return with_stream_source(
      "carry_stream", stream,
      [&](SeekableSource& reader, std::uint64_t length, std::uint64_t declared) -> Result<void> {
        // The checks that loading the data makes, without reading them.
        Result<std::uint64_t> size = reader.seek(SeekFrom::End, 0);
        if (!size) return std::move(size).error();
        if (Result<void> fits = check_stream_bounds(offset, length, *size); !fits) return fits;
        Result<bool> framed = is_followed_by_endstream(reader, offset + length);
        if (!framed) return std::move(framed).error();
        stream.source = StreamSource::Elsewhere{stream_data_file_, offset, length, *framed};
        // The data now say their length; a /Length that did not hold would lie.
        if (length != declared) {
          stream.dictionary.set("Length", Object::number(static_cast<double>(length)));
        }
        return ok();
      });
}

}  // namespace corvel::cos
