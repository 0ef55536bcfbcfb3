// Reading objects: from the cache, else from the source at a byte offset or
// out of an object stream.

#include <algorithm>
#include <limits>

#include "cos/filters/stream.h"
#include "cos/store/doc.h"
#include "cos/store/stream_end.h"
#include "cos/syntax/parser.h"
#include "log.h"
#include "parsestate.h"
#include "refuse.h"
#include "saturate.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kLog = "corvel::cos::doc";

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

// The members of an object stream: its list of items is taken as m / 3
// pairs of (number, offset) followed by the objects; /N, /First and the
// offsets are not trusted.
std::string stream_display(const Stream& stream) {
  return Object::from_stream(Stream{stream.dictionary, StreamSource::file(0)}).fmt_display();
}

// Where the objects start: /First, when it is a whole number.
std::optional<std::uint64_t> header_end(const Dictionary& dictionary) {
  const Object* first = dictionary.get("First");
  const std::optional<double> n = first != nullptr ? first->as_number() : std::nullopt;
  if (!n || *n < 0 || *n != static_cast<double>(saturating_cast<std::uint64_t>(*n))) {
    return std::nullopt;
  }
  return saturating_cast<std::uint64_t>(*n);
}

// The members' Ids when the header before /First is what it should be: /N
// pairs of whole numbers (an object number and an offset). Objects then
// follow in the same order.
std::optional<std::vector<Id>> header_ids(const DecodedObjectStream& decoded,
                                          const Stream& stream) {
  if (!decoded.header_items) return std::nullopt;
  const std::size_t count = *decoded.header_items;
  const Object* n = stream.dictionary.get("N");
  const std::optional<double> declared = n != nullptr ? n->as_number() : std::nullopt;
  if (count % 2 != 0 || !declared || *declared != static_cast<double>(count / 2)) {
    return std::nullopt;
  }
  std::vector<Id> ids;
  ids.reserve(count / 2);
  for (std::size_t i = 0; i < count; i += 2) {
    const std::optional<double> number = decoded.items[i].as_number();
    const std::optional<double> offset = decoded.items[i + 1].as_number();
    if (!number || !offset || *number < 0 ||
        *number != static_cast<double>(saturating_cast<std::uint32_t>(*number))) {
      return std::nullopt;
    }
    ids.push_back(Id{saturating_cast<std::uint32_t>(*number), 0});
  }
  return ids;
}

// The members' Ids, from the number items of the first m / 3 pairs.
std::vector<Id> member_ids(const std::vector<Object>& items, const Stream& stream) {
  const std::size_t pairs = items.size() / 3;
  if (items.size() % 3 != 0) {
    logging::warn(kLog, "header size doesn't match object count in " + stream_display(stream));
  }
  std::vector<Id> ids;
  for (std::size_t i = 0; i < pairs; ++i) {
    const Object& number = items[2 * i];
    if (auto n = number.as_number()) {
      ids.push_back(Id{saturating_cast<std::uint32_t>(*n), 0});
      continue;
    }
    logging::warn(
        kLog, "invalid object number " + number.fmt_display() + " in " + stream_display(stream));
  }
  // Member k is object 2 * pairs + k; Ids without an object name nothing.
  ids.resize(std::min(ids.size(), items.size() - 2 * pairs));
  return ids;
}

// Members handed out by one decoding of an object stream, from the one asked
// for on: its neighbours are usually read next, but caching every member of
// a stream of 400,000 would hold far more than is read before the next cache
// sweep. The others are parsed from the held data when asked for.
constexpr std::uint32_t kMembersPerDecode = 4096;

// Splits the decoded stream into its members, hands out those from position
// `index` on (from the start when there is none), and keeps what a later
// read of one member needs: the data, the members' Ids and their spans.
std::vector<std::pair<Id, Object>> split_object_stream(DecodedObjectStream decoded,
                                                       const Stream& stream, Id stream_id,
                                                       std::uint32_t index,
                                                       HeldObjectStream& held,
                                                       std::uint32_t& first_position) {
  std::size_t first = 0;
  if (auto ids = header_ids(decoded, stream)) {
    first = *decoded.header_items;
    ids->resize(std::min(ids->size(), decoded.items.size() - first));
    held.ids = std::move(*ids);
  } else {
    // No usable header before /First: the data are one list of m items, of
    // which the first m / 3 pairs make the header.
    if (decoded.header_items) parse_object_stream(decoded, stream_id, std::nullopt);
    held.ids = member_ids(decoded.items, stream);
    first = (decoded.items.size() / 3) * 2;
  }
  const std::size_t count = held.ids.size();
  first_position = index < count ? index : 0;
  const std::size_t end = std::min<std::size_t>(count, std::size_t{first_position} + kMembersPerDecode);
  std::vector<std::pair<Id, Object>> out;
  out.reserve(end - first_position);
  for (std::size_t k = first_position; k < end; ++k) {
    out.emplace_back(held.ids[k], std::move(decoded.items[first + k]));
  }
  held.spans.assign(decoded.spans.begin() + static_cast<std::ptrdiff_t>(first),
                    decoded.spans.begin() + static_cast<std::ptrdiff_t>(first + held.ids.size()));
  held.data = std::move(decoded.data);
  return out;
}

}  // namespace

struct Document::Loaded {
  std::vector<std::pair<Id, Object>> objects;
  std::optional<Id> object_stream;
  // The position in the object stream of the first object.
  std::uint32_t first_position = 0;
};

Result<Object> Document::get_object(Id id) const {
  if (const Object* cached = cache_.get(id)) return *cached;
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

// Members of an object stream are cached only where the cross-reference
// data place them, and never over a cached object. A loaded object never
// replaces a changed one, even of another generation: the change would be
// lost; the object read is then handed out without being cached.
void Document::cache_loaded(Id requested, Loaded loaded, std::optional<Object>& uncached) const {
  std::uint32_t position = loaded.first_position;
  for (auto& [id, object] : loaded.objects) {
    const std::uint32_t k = position++;
    if (loaded.object_stream) {
      const XrefEntry entry = lookup_xref(id.index, id.generation);
      const auto* at = std::get_if<XrefCompressed>(&entry);
      if (at == nullptr || at->stream != loaded.object_stream->index || at->index != k) continue;
      if (cache_.contains(id.index)) continue;
      cache_.insert(id.index, id.generation, std::move(object), true);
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
  Loaded none;
  none.objects.emplace_back(Id{number, generation}, Object());
  return none;
}

Result<Document::Loaded> Document::load_at_offset(Id id, std::uint64_t offset) const {
  TakenSource source(source_, "load_objects()::Offset");
  BufferedReader reader(*source, source->wants_buffering());
  const std::uint64_t at = offset > std::numeric_limits<std::uint64_t>::max() - header_offset_
                               ? std::numeric_limits<std::uint64_t>::max()
                               : header_offset_ + offset;
  if (at > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Error::io(ErrorKind::InvalidInput, "object offset beyond any file");
  }
  auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(at));
  if (!moved) return std::move(moved).error();
  ParseState state(reader, label_, at);
  auto parsed = parse_indirect_object(state);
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
    return refuse(kLog, "compressed objects cannot be nested. " + id.to_string() + " " +
                            stream_id.to_string());
  }
  if (is_loading(stream_number)) {
    return Error::io(ErrorKind::InvalidData,
                     "object stream " + stream_id.to_string() + " is needed to read itself");
  }
  // The data of an object stream in an encrypted file are encrypted, and
  // the library does not decrypt: say so instead of failing on garbage.
  if (is_encrypted()) return Error::pdf(PdfError::encrypted());
  // Data decoded from the stream object where the cross-reference data place
  // it now are still good: read the one member from them.
  const XrefEntry placed = lookup_xref(stream_number, 0);
  const auto* container_at = std::get_if<XrefOffset>(&placed);
  if (container_at != nullptr) {
    if (const HeldObjectStream* held = object_streams_.find(stream_number, container_at->offset)) {
      return load_held_member(*held, at.index);
    }
  }
  auto container = [&] {
    LoadingGuard guard(loading_, stream_number);
    return load_objects(stream_number, 0);
  }();
  if (!container) return std::move(container).error();
  Stream* stream = container->objects.back().second.as_stream();
  if (stream == nullptr) {
    return refuse(kLog, "expect object " + id.to_string() + " to be a stream");
  }
  auto members = [&]() -> Result<DecodedObjectStream> {
    LoadingGuard guard(loading_, stream_number);
    auto chain = parse_filter_chain(*this, stream->dictionary);
    if (!chain) return std::move(chain).error();
    std::optional<DecodedObjectStream> decoded;
    Result<void> read = with_stream_data(
        "load_objects()::Compressed", *stream, [&](ByteSource& raw) -> Result<void> {
          auto list = decode_object_stream(*chain, raw, stream_id, header_end(stream->dictionary));
          if (!list) return std::move(list).error();
          decoded = std::move(*list);
          return ok();
        });
    if (!read) return std::move(read).error();
    return std::move(*decoded);
  }();
  if (!members) return std::move(members).error();
  HeldObjectStream held;
  Loaded loaded;
  loaded.objects =
      split_object_stream(std::move(*members), *stream, stream_id, at.index, held,
                          loaded.first_position);
  loaded.object_stream = stream_id;
  if (container_at != nullptr) {
    held.number = stream_number;
    held.offset = container_at->offset;
    object_streams_.hold(std::move(held));
  }
  return loaded;
}

Document::Loaded Document::load_held_member(const HeldObjectStream& held,
                                            std::uint32_t index) const {
  Loaded loaded;
  loaded.object_stream = Id{held.number, 0};
  loaded.first_position = index;
  if (index >= held.ids.size()) return loaded;
  const ByteSpan span = held.spans[index];
  const std::string_view bytes = std::string_view(held.data).substr(
      std::min<std::uint64_t>(span.begin, held.data.size()), span.end - span.begin);
  ParseState state(bytes, object_stream_label(Id{held.number, 0}), span.begin);
  std::vector<Object> objects = parse_object_list(state);
  loaded.objects.emplace_back(held.ids[index],
                              objects.empty() ? Object() : std::move(objects.front()));
  return loaded;
}

Result<void> Document::with_stream_source(const char* label, const Stream& stream,
                                          const StreamSourceUse& use) const {
  // A /Length given by reference is read before the source is taken.
  const std::uint64_t declared = read_length(stream, *this);
  TakenSource source(source_, label);
  BufferedReader reader(*source, source->wants_buffering());
  auto length = usable_length(stream, declared, reader, kLog);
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
  auto chain = parse_filter_chain(*this, stream.dictionary);
  if (!chain) return std::move(chain).error();
  return with_stream_data(
      label, stream, [&](ByteSource& raw) { return decode_stream_with(*chain, raw, consume); });
}

Result<void> Document::load_stream_into_memory(Stream& stream) const {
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

}  // namespace corvel::cos
