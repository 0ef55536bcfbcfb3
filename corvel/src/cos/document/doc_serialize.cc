// A document turned into the bytes of its saved file, in memory: the
// source's bytes, a line feed and the update, exactly as save_as would write
// them to a new file.

#include <algorithm>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/read_write_seek.h"
#include "cos/write/update_writer.h"
#include "files/save_files.h"

namespace corvel::cos {
namespace {

// Most documents built in memory (images turned into pages) fit without a
// single reallocation.
constexpr std::size_t kSerializeCapacity = 32 * 1024 * 1024;

Result<void> append_all(SeekableSource& reader, std::string& out) {
  Result<std::uint64_t> start = reader.seek(SeekFrom::Start, 0);
  if (!start) return std::move(start).error();
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    Result<std::size_t> got = reader.read(chunk);
    if (!got) return std::move(got).error();
    if (*got == 0) return ok();
    out.append(chunk.data(), *got);
  }
}

const StreamSource* entry_stream_source(const CacheEntry& entry) {
  if (const Object* const* live = std::get_if<const Object*>(&entry)) {
    const Stream* stream = (*live)->as_stream();
    return stream != nullptr ? &stream->source : nullptr;
  }
  const auto* dehydrated = std::get_if<DehydratedStream>(std::get<const DehydratedObject*>(entry));
  return dehydrated != nullptr ? &dehydrated->source : nullptr;
}

// About what the update takes: the data of every changed stream and a
// little for each object. The output is reserved for it at once: a buffer
// that is reserved but not yet written takes no memory, and one that never
// moves while it grows never holds its bytes twice.
std::uint64_t update_size_estimate(const ObjectCache& cache, const FileStreamLengths& lengths) {
  constexpr std::uint64_t kPerObject = 256;
  constexpr std::uint64_t kCrossReferences = 64 * 1024;
  std::uint64_t total = kCrossReferences;
  for (Id id : cache.changed_ids()) {
    total += kPerObject;
    const auto entry = cache.get_for_writing(id);
    const StreamSource* source = entry ? entry_stream_source(entry->first) : nullptr;
    if (source != nullptr && source->as_memory() != nullptr) {
      total += source->as_memory()->bytes.size();
    }
  }
  for (const auto& [number, length] : lengths) total += length;
  return total;
}

}  // namespace

Result<std::string> Document::serialize(Document document) {
  Result<FileStreamLengths> lengths = document.measure_file_streams();
  if (!lengths) return std::move(lengths).error();
  std::string out;
  {
    TakenSource source(document.source_, "serialize");
    BufferedReader reader(*source, source->wants_buffering());
    // Only a guess for the reservation: the copy reads to the source's end
    // whatever its length turns out to be.
    Result<std::uint64_t> size = reader.seek(SeekFrom::End, 0);
    const std::uint64_t wanted =
        (size ? *size : 0) + 1 + update_size_estimate(document.cache_, *lengths);
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, kSerializeCapacity), out.max_size())));
    Result<void> copied = append_all(reader, out);
    if (!copied) return std::move(copied).error();
  }
  if (!out.empty()) out.push_back('\n');
  StringSink sink(out);
  UpdateWriter writer(sink, out.size(), 0);
  // Stream data still in the source are copied from it into the output.
  std::optional<TakenSource> data;
  std::optional<StreamCopier> copier;
  if (!lengths->empty()) {
    data.emplace(document.stream_file_owner().source_, "serialize");
    copier.emplace(**data);
  }
  Result<WrittenUpdate> update =
      document.write_update(writer, &*lengths, copier ? &*copier : nullptr);
  if (!update) return std::move(update).error();
  return out;
}

Result<void> Document::load_streams_into_memory() {
  std::vector<std::pair<Id, Object>> streams = cache_.take_streams();
  Result<void> first_failure = ok();
  for (auto& [id, object] : streams) {
    if (!first_failure) break;
    first_failure = load_stream_into_memory(*object.as_stream());
  }
  // Every stream goes back, also those after a failure: they hold changes.
  for (auto& [id, object] : streams)
    cache_.insert(id.index, id.generation, std::move(object), false);
  return first_failure;
}

}  // namespace corvel::cos
