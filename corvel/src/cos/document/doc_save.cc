// Saving a document to files: to a new file (a copy of the source followed by
// the update) or appended to its own file, with a rebuild through a
// temporary sibling when the file cannot be written in place. A save that
// fails leaves no half-written file: a new file is removed, an appended file
// is cut back to its old length, and the document keeps its old state.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cos/filters/stream.h"
#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "cos/store/stream_end.h"
#include "cos/write/stream_copy.h"
#include "cos/write/update_writer.h"
#include "logging/log.h"
#include "files/save_files.h"
#include "text/path_display.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kLogTarget = "corvel::cos::doc";

// Writes into a document source.
class SourceSink final : public ByteSink {
 public:
  explicit SourceSink(ReadWriteSeek& source) : source_(source) {}
  Result<void> write(std::string_view bytes) override { return source_.write(bytes); }

 private:
  ReadWriteSeek& source_;
};

// The flush's failure wins: it is the one that says whether bytes reached
// the file.
Result<void> choose_failure(Result<void> written, Result<void> flushed) {
  if (!flushed) return flushed;
  return written;
}

}  // namespace

Result<Document::WrittenUpdate> Document::append_update(
    ReadWriteSeek& file, std::uint64_t start, std::string_view separator, bool write_separator,
    const char* changes_context, const FileStreamLengths& lengths, SeekableSource* stream_file) {
  SourceSink sink(file);
  UpdateWriter out(sink, start);
  std::optional<StreamCopier> copier;
  if (stream_file != nullptr) copier.emplace(*stream_file);
  Result<void> written = ok();
  if (write_separator) written = out.write(separator).context("write_all(separator)");
  // Empty until the update is written; a failure leaves it empty.
  std::optional<WrittenUpdate> update;
  if (written) {
    Result<WrittenUpdate> made = write_update(out, &lengths, copier ? &*copier : nullptr);
    if (made) {
      update = std::move(*made);
    } else {
      written = Result<void>(std::move(made).error()).context(changes_context);
    }
  }
  Result<void> flushed = out.flush();
  if (flushed) flushed = file.flush();
  Result<void> failure =
      choose_failure(std::move(written), std::move(flushed).context("buf_writer.flush()"));
  if (!failure) return std::move(failure).error();
  return std::move(*update);
}

Result<std::uint64_t> Document::copy_source_to(ReadWriteSeek& file,
                                               const std::filesystem::path& path) {
  TakenSource source(source_, "save_as(), copy contents");
  BufferedReader reader(*source, source->wants_buffering());
  Result<std::uint64_t> length = reader.seek(SeekFrom::End, 0);
  if (!length) return std::move(length).context("Seek to end of " + path_display(path_));
  Result<std::uint64_t> start = reader.seek(SeekFrom::Start, 0);
  if (!start) return std::move(start).context("Seek to start of " + path_display(path_));
  SourceSink sink(file);
  Result<void> copied = copy_file_contents(reader, sink, *length);
  if (!copied) {
    return std::move(copied).error().context("copy_file_contents(" + path_display(path_) + ", " +
                                             path_display(path) + ")");
  }
  return *length;
}

Result<FileStreamLengths> Document::measure_file_streams() {
  // Every save starts here, before the source is taken: what it must read
  // of the document is read now. A file changed since it was read is
  // refused first, before anything is measured in it (and once more when
  // the save has copied all it copies from it).
  if (Result<void> same = check_files_unchanged(); !same) return std::move(same).error();
  if (Result<void> root = check_root_before_save(); !root) return std::move(root).error();
  if (Result<void> marked = mark_rebuilt_objects_changed(); !marked) {
    return std::move(marked).error();
  }
  read_numbers_for_update();
  std::vector<std::pair<Id, Stream>> streams;
  for (Id id : cache_.changed_ids()) {
    auto entry = cache_.get_for_writing(id);
    if (!entry) continue;
    const bool stream_entry = std::holds_alternative<const Object*>(entry->first)
                                  ? std::get<const Object*>(entry->first)->as_stream() != nullptr
                                  : std::holds_alternative<DehydratedStream>(
                                        *std::get<const DehydratedObject*>(entry->first));
    if (!stream_entry) continue;
    // A stream kept as bytes is restored (its data are not read): its
    // /Length may have to be looked up.
    const Object* object = cache_.get(id);
    const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr || !stream->source.is_file()) continue;
    streams.emplace_back(id, Stream{stream->dictionary, stream->source});
  }
  std::sort(streams.begin(), streams.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  FileStreamLengths lengths;
  if (streams.empty()) return lengths;
  Document& owner = stream_file_owner();
  // A /Length that does not hold is a repair of the file the data lie in.
  const logging::RepairScope counted(owner.repairs_.get());
  std::vector<std::uint64_t> declared;
  declared.reserve(streams.size());
  // Lengths given by reference are read before the source is taken.
  for (const auto& [id, stream] : streams) declared.push_back(read_length(stream, owner));
  TakenSource source(owner.source_, "load_stream_into_memory");
  BufferedReader reader(*source, source->wants_buffering());
  Result<std::uint64_t> size = reader.seek(SeekFrom::End, 0);
  if (!size) return std::move(size).error();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto& [id, stream] = streams[i];
    auto length = usable_length(stream, declared[i], reader, kLogTarget);
    if (!length) return std::move(length).error();
    Result<void> fits = check_stream_bounds(stream.source.as_file()->offset, *length, *size);
    if (!fits) return std::move(fits).error();
    lengths.emplace(id.index, *length);
    // A /Length that did not hold is written as the length measured.
    if (*length != declared[i]) {
      if (Object* changed = cache_.get(id); changed != nullptr && changed->as_stream() != nullptr) {
        changed->as_stream()->dictionary.set("Length",
                                             Object::number(static_cast<double>(*length)));
      }
    }
  }
  return lengths;
}

Result<void> Document::save_as(std::string_view separator, const std::filesystem::path& path) {
  Result<FileStreamLengths> lengths = measure_file_streams();
  if (!lengths) return std::move(lengths).error();
  auto file = FileReadWriteSeek::create_new(path);
  if (!file) return std::move(file).error().context("Create new file " + path_display(path));
  // The source's bytes, then the update; stream data still in the source
  // are copied from it while the update is written.
  const auto copy_and_append = [&]() -> Result<WrittenUpdate> {
    Result<std::uint64_t> length = copy_source_to(**file, path);
    if (!length) return std::move(length).error();
    std::optional<TakenSource> data;
    if (!lengths->empty())
      data.emplace(stream_file_owner().source_, "save_as(), append new contents");
    return append_update(**file, *length, separator, *length != 0, "write_changes()", *lengths,
                         data ? &**data : nullptr);
  };
  Result<WrittenUpdate> update = copy_and_append();
  // Checked once every byte read from them is out: a file changed at any
  // moment of the copy fails the save.
  if (update) {
    if (Result<void> same = check_files_unchanged(); !same) update = std::move(same).error();
  }
  if (!update) {
    file->reset();
    remove_partial_file(path);
    return std::move(update).error();
  }
  commit_update(std::move(*update));
  set_source(ReadWriteSeekBox(std::move(*file)), path);
  forget_origin();
  return ok();
}

Result<void> Document::append_in_place(std::string_view separator,
                                       const FileStreamLengths& lengths) {
  TakenSource source(source_, "save_changes()");
  Result<std::uint64_t> end = source->seek(SeekFrom::End, 0);
  if (!end) return std::move(end).error().context("Seek to end of file.");
  // An empty source (a new document) gets no separator: nothing may come
  // before the header, or every offset would be off by its length.
  // Stream data still in the file are read back from it while the update
  // is appended to it.
  std::optional<TakenSource> origin;
  SeekableSource* stream_file = nullptr;
  if (!lengths.empty()) {
    if (stream_origin_ != nullptr) {
      origin.emplace(stream_origin_->source_, "save_changes()");
      stream_file = &**origin;
    } else {
      stream_file = &*source;
    }
  }
  Result<WrittenUpdate> update =
      append_update(*source, *end, separator, *end != 0, "write_changes", lengths, stream_file);
  // The file the streams' data were copied from must still be the one
  // read (the document's own file is the one written now).
  if (update && origin) {
    Result<void> same = (*origin)->check_unchanged(path_display(stream_origin_->path_));
    if (!same) update = std::move(same).error();
  }
  if (update) {
    commit_update(std::move(*update));
    return ok();
  }
  Result<void> appended = std::move(update).error();
  // Nothing of a failed update may stay in the file. A file that refused
  // the first write has nothing to cut back.
  Result<void> cut = source->truncate(*end);
  if (!cut && appended.error().kind() != ErrorKind::PermissionDenied) {
    logging::error_uncounted(kLogTarget, "could not cut " + path_display(path_) + " back to " +
                                             std::to_string(*end) +
                                             " bytes: " + cut.error().render());
  }
  return appended;
}

Result<void> Document::check_files_unchanged() {
  for (Document* doc : {this, stream_origin_}) {
    if (doc == nullptr || !doc->source_.is_full()) continue;
    TakenSource source(doc->source_, "check_files_unchanged");
    if (Result<void> same = source->check_unchanged(path_display(doc->path_)); !same) return same;
  }
  return ok();
}

Result<void> Document::save_changes(std::string_view separator, const RandomName& random_name) {
  if (source_.is_empty()) {
    return Error::io(ErrorKind::NotFound, "Call save() instead of save_changes() for new files.");
  }
  Result<FileStreamLengths> lengths = measure_file_streams();
  if (!lengths) return std::move(lengths).error();
  Result<void> appended = append_in_place(separator, *lengths);
  if (appended) return appended;
  if (appended.error().kind() != ErrorKind::PermissionDenied) return appended;
  return replace_through_sibling(separator, random_name);
}

Result<void> Document::replace_through_sibling(std::string_view separator,
                                               const RandomName& random_name) {
  const std::filesystem::path target = path_;
  const std::filesystem::path temp = temp_sibling_path(target, random_name);
  Result<void> saved = save_as(separator, temp);
  if (!saved) return std::move(saved).context("save_as(" + path_display(temp) + ")");
  // The open file follows the rename, so the document keeps reading the
  // file it was just saved into, now under the target name.
  Result<void> renamed = rename_over(temp, target);
  set_source(std::move(source_), target);
  if (!renamed) {
    remove_partial_file(temp);
    return renamed;
  }
  return ok();
}

void Document::forget_origin() {
  if (stream_origin_ == nullptr) return;
  // The new source is not the file those streams lie in: they are read
  // again from the update just written.
  cache_.drop_file_streams();
  stream_origin_ = nullptr;
}

}  // namespace corvel::cos
