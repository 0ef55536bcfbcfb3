// Writing the changes of a document as one incremental update: the changed
// objects (packed into object streams where the file uses cross-reference
// streams), the new cross-reference data and the trailer with a new /ID.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cos/objects/number.h"
#include "cos/objects/readable_number.h"
#include "cos/document/document.h"
#include "cos/store/xref_stream.h"
#include "cos/syntax/parser.h"
#include "cos/objects/stream_framing.h"
#include "cos/write/reachable_objects.h"
#include "cos/write/trailer_id.h"
#include "cos/write/update_writer.h"
#include "cos/write/xref_write.h"
#include "cos/write/zlib_compress.h"
#include "bytes/rolling_hash.h"
#include "errors/stop.h"
#include "text/path_display.h"

namespace corvel::cos {
namespace {

// The PDF standard allows any number; 20 keeps each stream small enough to
// be held, compressed and written at once.
constexpr std::uint32_t kMaxObjectsPerStream = 20;

// Object numbers are unsigned 32-bit: 2^32 is the first that does not exist.
constexpr std::uint64_t kNumberLimit = std::uint64_t{1} << 32;
// Readers read /Size and object numbers as signed 32-bit integers: /Size
// 2147483647 is the largest, and with it 2147483646 the highest number.
constexpr std::uint64_t kMaxSize = 2147483647;

}  // namespace

// A member type of ChangeWriter: in a namespace with a name, so that ChangeWriter, which
// other files name, holds no member of a type local to this file.
namespace doc_write_detail {

struct ObjectStreamBuilder {
  std::uint32_t number = 0;
  std::uint32_t count = 0;
  std::string header;
  std::string body;
};

}  // namespace doc_write_detail

using doc_write_detail::ObjectStreamBuilder;

namespace {

Stream write_object_stream(ObjectStreamBuilder builder) {
  const std::size_t first = builder.header.size();
  builder.header += builder.body;
  Result<std::string> data = zlib_compress(builder.header);
  if (!data) stop("compressing an object stream in memory failed");
  Stream stream;
  stream.dictionary.set("Type", Object::name("ObjStm"));
  stream.dictionary.set("N", Object::number(builder.count));
  stream.dictionary.set("First", Object::number(static_cast<double>(first)));
  stream.dictionary.set("Filter", Object::name("FlateDecode"));
  stream.dictionary.set("Length", Object::number(static_cast<double>(data->size())));
  stream.source = StreamSource::in_memory(std::move(*data));
  return stream;
}

// The first number of a changed object that readers would not read back
// as written. A dehydrated object is read from its bytes again.
std::optional<Number> unwritable_number_in(const CacheEntry& entry) {
  if (const Object* const* live = std::get_if<const Object*>(&entry)) {
    return find_unwritable_number(**live);
  }
  const DehydratedObject& form = *std::get<const DehydratedObject*>(entry);
  if (const auto* plain = std::get_if<DehydratedPlain>(&form)) {
    return find_unwritable_number(parse_object_from_bytes(plain->bytes));
  }
  Object dictionary = parse_object_from_bytes(std::get<DehydratedStream>(form).dictionary_bytes);
  Dictionary* dict = dictionary.as_dictionary();
  if (dict == nullptr) return std::nullopt;
  return find_unwritable_number(
      Object::from_stream(Stream{std::move(*dict), StreamSource::in_memory(std::string())}));
}

// Whether a whole new file may pack the object into an object stream
// although an update would not: the page tree and the catalog, which are
// most of what a new document of many pages holds besides its streams
// (an update keeps them outside, where the source has them). Streams and
// objects that are only a reference never go into one. Of the entries an
// update leaves outside, a dictionary is written as "<<" first and a
// reference as its number.
bool packable_in_new_file(const CacheEntry& entry) {
  if (const Object* const* live = std::get_if<const Object*>(&entry)) {
    return (*live)->as_stream() == nullptr && !(*live)->as_ref();
  }
  const auto* plain = std::get_if<DehydratedPlain>(std::get<const DehydratedObject*>(entry));
  return plain != nullptr && plain->bytes.starts_with("<<");
}

Error unwritable_number(Id id, Number number) {
  std::string shown;
  format_number_display(number, shown);
  const char* why = std::isfinite(number.value)
                        ? ", an integer beyond the ±9007199254740992 that is written back as read"
                        : ", which no PDF reader reads";
  return Error::io(ErrorKind::InvalidData,
                   "object " + id.to_string() + " holds the number " + shown + why +
                       "; it is not written");
}

std::string obj_line(Id id) {
  return std::to_string(id.index) + " " + std::to_string(id.generation) + " obj\n";
}

}  // namespace

// The working state of one write: the hash of the object bytes, the
// cross-reference entries gathered on the way, and the trailer and the
// numbering the document takes over once the write has succeeded. The
// document itself is only read, so a write that fails leaves it as it was.
class ChangeWriter {
 public:
  ChangeWriter(const Document& doc, UpdateWriter& out, const FileStreamLengths* lengths,
               StreamCopier* copier)
      : doc_(doc),
        out_(out),
        hashed_(hash_, out),
        trailer_(doc.trailer_),
        next_number_(doc.next_object_number_),
        lengths_(lengths),
        copier_(copier) {}

  Result<Document::WrittenUpdate> write() {
    std::vector<Id> ids = doc_.cache_.changed_ids();
    std::sort(ids.begin(), ids.end());
    // A whole new file holds only what its trailer reaches; an update after
    // the source's bytes writes every change.
    if (doc_.startxref_ == 0) ids = reachable_changed_ids(doc_.cache_, doc_.trailer_, ids);
    const bool table = doc_.updates_as_table();
    // Numbers the writer takes for its own streams must lie above every
    // object, or they would overwrite one. A section that lists every
    // object (a whole new file, a rebuilt file written again) says with
    // /Size how many numbers it uses: one past the highest it lists,
    // whatever numbers were handed out or declared before.
    std::uint64_t first_free = doc_.numbers_exhausted_ ? kNumberLimit
                               : is_whole_section()    ? 1
                                                       : std::uint64_t{doc_.next_object_number_};
    if (!ids.empty()) first_free = std::max<std::uint64_t>(first_free, ids.back().index + 1ULL);
    // The stream form takes numbers of its own, clear of those the input
    // refers to (read before the source was taken: read_numbers_for_update).
    if (!table) numbers_ = &doc_.referenced_numbers();
    if (doc_.referenced_error_) return Error(*doc_.referenced_error_);
    const std::uint64_t own_numbers = table ? 0 : ids.size() / kMaxObjectsPerStream + 2;
    std::uint64_t end = first_free;  // past the last number the update may take
    for (std::uint64_t k = 0; k < own_numbers; ++k) end = numbers_->first_free_from(end) + 1;
    if (end > kMaxSize) return too_many_numbers(first_free - 1);
    // Refused before the first byte: a file with such a number is one that
    // readers cannot read, or read as another value.
    for (Id id : ids) {
      const std::optional<Number> bad = unwritable_number_in(entry_for(id).first);
      if (bad) return unwritable_number(id, *bad);
    }
    next_number_ = static_cast<std::uint32_t>(first_free);  // below kNumberLimit
    trailer_.remove("XRefStm");
    if (doc_.startxref_ == 0) {
      Result<void> header = out_.write("%PDF-" + std::to_string(doc_.version_.major) + "." +
                                       std::to_string(doc_.version_.minor) + "\n");
      if (!header) return std::move(header).error();
    }
    return table ? write_table_form(ids) : write_stream_form(ids);
  }

 private:
  std::uint64_t offset() const { return out_.position() - doc_.header_offset_; }

  // The file is named: the error reaches the user through the save's
  // context texts, which name no document.
  Error too_many_numbers(std::uint64_t highest) const {
    const std::string file = doc_.path_.empty() ? std::string() : path_display(doc_.path_) + ": ";
    return Error::io(ErrorKind::InvalidData,
                     file + "saving it needs object numbers beyond 2147483646, the highest that "
                            "PDF readers read (its objects go up to " +
                         std::to_string(highest) + "); it is not written");
  }

  // The section lists every object and no older section: for a new file,
  // and for a file whose own sections had to be rebuilt (readers could
  // not follow them; every object is written again).
  bool is_whole_section() const { return doc_.startxref_ == 0 || doc_.xref_rebuilt_; }

  std::pair<CacheEntry, bool> entry_for(Id id) const {
    auto entry = doc_.cache_.get_for_writing(id);
    if (!entry) stop("a changed object vanished from the cache while it was written");
    return *entry;
  }

  // A stream whose data still lie in the file: the dictionary, then the
  // data copied through piece by piece. The bytes are those of the stream
  // with its data loaded. Null when the entry is no such stream.
  std::optional<Result<void>> copy_file_stream(Id id, const CacheEntry& entry) {
    if (lengths_ == nullptr || copier_ == nullptr) return std::nullopt;
    const StreamSource* source = nullptr;
    const Dictionary* dictionary = nullptr;
    const std::string* dictionary_bytes = nullptr;
    if (const Object* const* live = std::get_if<const Object*>(&entry)) {
      if (const Stream* stream = (*live)->as_stream()) {
        source = &stream->source;
        dictionary = &stream->dictionary;
      }
    } else if (const auto* dehydrated =
                   std::get_if<DehydratedStream>(std::get<const DehydratedObject*>(entry))) {
      source = &dehydrated->source;
      dictionary_bytes = &dehydrated->dictionary_bytes;
    }
    const StreamSource::File* file = source != nullptr ? source->as_file() : nullptr;
    if (file == nullptr) return std::nullopt;
    auto length = lengths_->find(id.index);
    if (length == lengths_->end()) return std::nullopt;
    return render_through(hashed_, [&](RenderOut& out) -> Result<void> {
      if (dictionary != nullptr) {
        if (Result<void> r = dictionary->render_to(out, 0); !r) return r;
      } else {
        out.put(*dictionary_bytes);
      }
      return frame_stream_data(out, [&](RenderOut& framed) -> Result<void> {
        // The data go to the sink in the copier's pieces, after what is buffered.
        if (Result<void> r = framed.flush(); !r) return r;
        return copier_->copy(file->offset, length->second, hashed_);
      });
    });
  }

  // "n g obj", the object, "endobj": all of it hashed.
  Result<std::uint64_t> write_direct(Id id, const CacheEntry& entry) {
    const std::uint64_t at = offset();
    Result<void> r = hashed_.write(obj_line(id));
    if (r) {
      if (auto copied = copy_file_stream(id, entry)) {
        r = std::move(*copied);
      } else {
        r = render_cache_entry(entry, hashed_);
      }
    }
    if (r) r = hashed_.write("\nendobj\n");
    if (!r) return std::move(r).error();
    return at;
  }

  // A trailer taken over from a cross-reference stream carries that
  // stream's own keys; in a classic trailer they would describe nothing.
  void drop_stream_keys() {
    Dictionary& t = trailer_;
    if (const Object* type = t.get("Type");
        type && type->as_name() && *type->as_name() == std::string_view("XRef")) {
      t.remove("Type");
    }
    for (const char* key : {"W", "Index", "Filter", "DecodeParms", "Length"}) t.remove(key);
  }

  Result<Document::WrittenUpdate> write_table_form(const std::vector<Id>& ids) {
    drop_stream_keys();
    std::vector<TableEntry> entries;
    if (is_whole_section()) entries.push_back({0, 65535, 0});
    for (Id id : ids) {
      auto at = write_direct(id, entry_for(id).first);
      if (!at) return std::move(at).error();
      entries.push_back({id.index, id.generation, *at});
    }
    const std::uint64_t startxref = offset();
    Result<XrefSubsections> subsections = build_xref_table(entries);
    if (!subsections) return std::move(subsections).error();
    Result<void> r = out_.write(render_xref_table(*subsections));
    if (r) r = update_trailer_id(trailer_, hash_);
    if (!r) return std::move(r).error();
    trailer_.remove("Prev");
    if (!is_whole_section())
      trailer_.set("Prev", Object::number(static_cast<double>(doc_.startxref_)));
    trailer_.set("Size", Object::number(next_number_));
    r = out_.write("trailer\n");
    if (r) r = trailer_.render(out_, 0);
    if (r) r = finish(startxref);
    if (!r) return std::move(r).error();
    auto section = std::make_unique<XrefTable>();
    for (auto& [first, lines] : *subsections) section->add_subsection(first, std::move(lines));
    return written(startxref, std::move(section));
  }

  Result<void> finish(std::uint64_t startxref) {
    return out_.write("\nstartxref\n" + std::to_string(startxref) + "\n%%EOF\n");
  }

  // Below kMaxSize, as write() checked.
  std::uint32_t take_number() {
    const auto number = static_cast<std::uint32_t>(numbers_->first_free_from(next_number_));
    next_number_ = number + 1;
    return number;
  }

  // What the document takes over once the update is out.
  Document::WrittenUpdate written(std::uint64_t startxref, std::unique_ptr<XrefSection> section) {
    return Document::WrittenUpdate{startxref, std::move(section), std::move(trailer_),
                                   next_number_};
  }

  ObjectStreamBuilder new_builder() {
    ObjectStreamBuilder builder;
    builder.number = take_number();
    return builder;
  }

  Result<void> flush_object_stream() {
    if (builder_.count == 0) return ok();
    stream_rows_.push_back({builder_.number, RowType::Offset, offset(), 0});
    const Id id{builder_.number, 0};
    const Stream stream = write_object_stream(std::move(builder_));
    builder_ = new_builder();
    Result<void> r = hashed_.write(obj_line(id));
    if (r) r = stream.render(hashed_);
    if (r) r = hashed_.write("\nendobj\n");
    return r;
  }

  Result<void> pack(Id id, const CacheEntry& entry) {
    changed_rows_.push_back({id.index, RowType::Compressed, builder_.number, builder_.count});
    ++builder_.count;
    builder_.header += std::to_string(id.index) + " " + std::to_string(builder_.body.size()) + "\n";
    StringSink body(builder_.body);
    Result<void> r = render_cache_entry(entry, body);
    if (!r) return r;
    builder_.body += '\n';
    if (builder_.count == kMaxObjectsPerStream) return flush_object_stream();
    return ok();
  }

  Result<Document::WrittenUpdate> write_stream_form(const std::vector<Id>& ids) {
    builder_ = new_builder();
    for (Id id : ids) {
      const auto [entry, mergeable] = entry_for(id);
      const bool packed = mergeable || (doc_.startxref_ == 0 && packable_in_new_file(entry));
      // Objects of another generation than 0 may not go into object streams.
      if (packed && id.generation == 0) {
        Result<void> r = pack(id, entry);
        if (!r) return std::move(r).error();
        continue;
      }
      auto at = write_direct(id, entry);
      if (!at) return std::move(at).error();
      changed_rows_.push_back({id.index, RowType::Offset, *at, id.generation});
    }
    Result<void> r = flush_object_stream();
    if (!r) return std::move(r).error();
    next_number_ = builder_.number;  // reserved for a stream that got no object
    return write_xref_stream();
  }

  Result<Document::WrittenUpdate> write_xref_stream() {
    std::vector<StreamRow> rows;
    if (is_whole_section()) rows.push_back({0, RowType::Free, 0, 65535});
    rows.insert(rows.end(), changed_rows_.begin(), changed_rows_.end());
    rows.insert(rows.end(), stream_rows_.begin(), stream_rows_.end());
    const Id id{take_number(), 0};
    const std::uint64_t startxref = offset();
    rows.push_back({id.index, RowType::Offset, startxref, 0});
    XrefRows encoded = encode_xref_rows(rows);
    Result<std::string> data = zlib_compress(encoded.data);
    if (!data) return std::move(data).error();
    Result<void> r = update_trailer_id(trailer_, hash_);
    if (!r) return std::move(r).error();

    Stream stream{trailer_, StreamSource::in_memory(std::move(*data))};
    Dictionary& dict = stream.dictionary;
    Array index;
    for (const XrefRun& run : encoded.index) {
      index.push(Object::number(run.first));
      index.push(Object::number(run.count));
    }
    Array widths;
    for (std::uint64_t w : encoded.widths) widths.push(Object::number(static_cast<double>(w)));
    dict.set("Type", Object::name("XRef"));
    dict.set("Size", Object::number(next_number_));
    dict.set("Index", std::move(index));
    dict.remove("Prev");
    if (!is_whole_section())
      dict.set("Prev", Object::number(static_cast<double>(doc_.startxref_)));
    dict.set("W", std::move(widths));
    dict.set("Filter", Object::name("FlateDecode"));
    dict.remove("DecodeParms");
    dict.set("Length",
             Object::number(static_cast<double>(stream.source.as_memory()->bytes.size())));

    r = out_.write(obj_line(id));
    if (r) r = stream.render(out_);
    if (r) r = out_.write("\nendobj\n");
    if (r) r = finish(startxref);
    if (!r) return std::move(r).error();
    auto section = std::make_unique<XrefStream>(encoded.widths);
    for (auto& [first, bytes] : encoded.subsections)
      section->add_subsection(first, std::move(bytes));
    return written(startxref, std::move(section));
  }

  const Document& doc_;
  UpdateWriter& out_;
  RollingHash hash_;
  HashingPassthrough hashed_;
  Dictionary trailer_;
  std::uint32_t next_number_;
  const ReferencedNumbers* numbers_ = nullptr;  // set for the stream form
  ObjectStreamBuilder builder_;
  std::vector<StreamRow> changed_rows_;
  std::vector<StreamRow> stream_rows_;
  const FileStreamLengths* lengths_;
  StreamCopier* copier_;
};

Result<Document::WrittenUpdate> Document::write_update(UpdateWriter& out,
                                                       const FileStreamLengths* lengths,
                                                       StreamCopier* copier) const {
  return ChangeWriter(*this, out, lengths, copier).write();
}

bool Document::updates_as_table() const {
  return std::any_of(xref_sections_.begin(), xref_sections_.end(),
                     [](const auto& s) { return s->is_table(); });
}

void Document::read_numbers_for_update() const {
  if (!updates_as_table()) referenced_numbers();
}

void Document::commit_update(WrittenUpdate update) {
  startxref_ = update.startxref;
  // The trailer as written; trailer_modified_ stays as it was, since the
  // write put nothing in it that a caller set.
  trailer_ = std::move(update.trailer);
  next_object_number_ = update.next_object_number;
  cache_.commit_written();
  // The update is now part of the source: objects it holds read back from it.
  xref_sections_.insert(xref_sections_.begin(), std::move(update.section));
  scope_changes_.clear();
}

void Document::begin_update_scope() {
  scope_started_ = true;
  scope_changes_.clear();
  scope_data_.reset();
}

Result<void> Document::write_changes(UpdateWriter& out) {
  read_numbers_for_update();
  Result<WrittenUpdate> update = write_update(out);
  if (!update) return std::move(update).error();
  Result<void> flushed = out.flush();
  if (!flushed) return flushed;
  commit_update(std::move(*update));
  return ok();
}

}  // namespace corvel::cos
