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

std::vector<std::pair<Id, Object>> split_object_stream(std::vector<Object> items,
                                                       const Stream& stream) {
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
  std::vector<std::pair<Id, Object>> out;
  for (std::size_t i = 0; i < ids.size() && 2 * pairs + i < items.size(); ++i) {
    out.emplace_back(ids[i], std::move(items[2 * pairs + i]));
  }
  return out;
}

}  // namespace

struct Document::Loaded {
  std::vector<std::pair<Id, Object>> objects;
  std::optional<Id> object_stream;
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
  std::uint32_t position = 0;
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
    return load_compressed(Id{number, generation}, in->stream);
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

Result<Document::Loaded> Document::load_compressed(Id id, std::uint32_t stream_number) const {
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
  auto container = [&] {
    LoadingGuard guard(loading_, stream_number);
    return load_objects(stream_number, 0);
  }();
  if (!container) return std::move(container).error();
  Stream* stream = container->objects.back().second.as_stream();
  if (stream == nullptr) {
    return refuse(kLog, "expect object " + id.to_string() + " to be a stream");
  }
  auto members = [&]() -> Result<std::vector<Object>> {
    LoadingGuard guard(loading_, stream_number);
    auto chain = parse_filter_chain(*this, stream->dictionary);
    if (!chain) return std::move(chain).error();
    std::vector<Object> objects;
    Result<void> read = with_stream_data(
        "load_objects()::Compressed", *stream, [&](ByteSource& raw) -> Result<void> {
          auto decoded = decode_object_stream(*chain, raw, stream_id);
          if (!decoded) return std::move(decoded).error();
          objects = std::move(*decoded);
          return ok();
        });
    if (!read) return std::move(read).error();
    return objects;
  }();
  if (!members) return std::move(members).error();
  Loaded loaded;
  loaded.objects = split_object_stream(std::move(*members), *stream);
  loaded.object_stream = stream_id;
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
  return use(reader, *length);
}

Result<void> Document::with_stream_data(const char* label, const Stream& stream,
                                        const StreamDataUse& use) const {
  return with_stream_source(label, stream,
                            [&](SeekableSource& reader, std::uint64_t length) -> Result<void> {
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
  return with_stream_source("load_stream_into_memory", stream,
                            [&](SeekableSource& reader, std::uint64_t length) {
                              return load_source(stream.source, reader, length);
                            });
}

bool Document::is_loading(std::uint32_t number) const {
  return std::find(loading_.begin(), loading_.end(), number) != loading_.end();
}

}  // namespace corvel::cos
