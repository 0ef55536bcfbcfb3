// A document turned into the bytes of its saved file: the source's bytes, a
// line feed and the update, exactly as save_as would write them to a new
// file, handed to any output as they are made or gathered in memory.

#include <algorithm>
#include <optional>
#include <variant>
#include <string>
#include <memory>
#include <span>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "cos/write/update_writer.h"
#include "files/save_files.h"

namespace corvel::cos {
namespace {

// Most documents built in memory (images turned into pages) fit without a
// single reallocation.
constexpr std::size_t kSerializeCapacity = 32 * 1024 * 1024;

// Copies the source from its start to its end, whatever its length turns
// out to be; gives the count copied.
Result<std::uint64_t> copy_all(SeekableSource& reader, ByteSink& out) {
  Result<std::uint64_t> start = reader.seek(SeekFrom::Start, 0);
  if (!start) return std::move(start).error();
  // Not cleared first: a save of thousands of small documents makes one each.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kCopyChunk);
  std::uint64_t copied = 0;
  for (;;) {
    Result<std::size_t> got = reader.read(std::span<char>(chunk.get(), kCopyChunk));
    if (!got) return std::move(got).error();
    if (*got == 0) return copied;
    if (Result<void> r = out.write(std::string_view(chunk.get(), *got)); !r) {
      return std::move(r).error();
    }
    copied += *got;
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
    } else if (source != nullptr && source->as_elsewhere() != nullptr) {
      total += source->as_elsewhere()->length;
    }
  }
  for (const auto& [number, length] : lengths) total += length;
  return total;
}

}  // namespace

Result<void> Document::write_serialized(const FileStreamLengths& lengths, ByteSink& out,
                                        std::size_t buffer) {
  Result<std::uint64_t> copied = std::uint64_t{0};
  {
    TakenSource source(source_, "serialize");
    BufferedReader reader(*source, source->wants_buffering());
    copied = copy_all(reader, out);
  }
  if (!copied) return std::move(copied).error();
  std::uint64_t start = *copied;
  if (start != 0) {
    if (Result<void> r = out.write("\n"); !r) return r;
    ++start;
  }
  UpdateWriter writer(out, start, buffer);
  {
    // Stream data still in the source are copied from it into the output.
    std::optional<TakenSource> data;
    std::optional<StreamCopier> copier;
    if (!lengths.empty()) {
      data.emplace(stream_file_owner().source_, "serialize");
      copier.emplace(**data);
    }
    Result<WrittenUpdate> update = write_update(writer, &lengths, copier ? &*copier : nullptr);
    if (!update) return std::move(update).error();
  }
  if (Result<void> flushed = writer.flush(); !flushed) return flushed;
  // Checked once every byte read from them is out (and before, when the
  // streams were measured): a file changed at any moment of the write
  // fails it.
  return check_files_unchanged();
}

Result<void> Document::serialize_to(Document document, ByteSink& out) {
  Result<FileStreamLengths> lengths = document.measure_file_streams();
  if (!lengths) return std::move(lengths).error();
  return document.write_serialized(*lengths, out, UpdateWriter::kFileBuffer);
}

Result<std::string> Document::serialize(Document document) {
  Result<FileStreamLengths> lengths = document.measure_file_streams();
  if (!lengths) return std::move(lengths).error();
  std::string out;
  {
    // Only a guess for the reservation: the copy reads to the source's end
    // whatever its length turns out to be.
    TakenSource source(document.source_, "serialize");
    Result<std::uint64_t> size = source->seek(SeekFrom::End, 0);
    const std::uint64_t wanted =
        (size ? *size : 0) + 1 + update_size_estimate(document.cache_, *lengths);
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(wanted, kSerializeCapacity), out.max_size())));
  }
  StringSink sink(out);
  // Memory takes every write as it comes: no buffer in front.
  if (Result<void> r = document.write_serialized(*lengths, sink, 0); !r) {
    return std::move(r).error();
  }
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
