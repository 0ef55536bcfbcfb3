#pragma once
// A PDF document: its source file, the cross-reference sections through
// which its objects are found, its trailer and the cache of every object
// read or changed. Objects handed out are copies; changes go back through
// set_object, update_object_once and add_object and stay in the cache until
// a save writes them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/filters/decoder_stack.h"
#include "cos/objects/object.h"
#include "cos/lookup/path.h"
#include "cos/lookup/resolver.h"
#include "cos/store/cache_sweep.h"
#include "cos/store/object_stream_store.h"
#include "cos/store/object_cache.h"
#include "cos/store/referenced_numbers.h"
#include "cos/store/document_source.h"
#include "cos/store/xref_table.h"
#include "cos/write/stream_copy.h"
#include "errors/result.h"
#include "files/save_files.h"
#include "logging/repair_tally.h"

namespace corvel::cos {

class UpdateWriter;
class ScannedXref;
// Mutation at a path sits above the document (cos/mutation/path_mutate.h).
struct MutateOptions;

struct PdfVersion {
  std::uint8_t major = 1;
  std::uint8_t minor = 4;
  friend bool operator==(const PdfVersion&, const PdfVersion&) = default;
};

class Document final : public Resolver {
 public:
  // A new, empty document of that version, with an empty source in memory.
  static Document new_document(std::uint8_t major, std::uint8_t minor);
  // Opens a file for reading and writing, else for reading only. Every
  // repair that reading the document needs, from opening on, is counted in
  // `repairs` (the tally of an earlier opening of the same file), or in a
  // tally of its own when none is given.
  static Result<Document> open(const std::filesystem::path& path,
                               std::shared_ptr<logging::RepairTally> repairs = {});
  static Result<Document> from_file(std::unique_ptr<FileReadWriteSeek> file,
                                    const std::filesystem::path& path,
                                    std::shared_ptr<logging::RepairTally> repairs = {});
  // Any source; files already in memory among them.
  static Result<Document> from_reader(std::unique_ptr<ReadWriteSeek> source,
                                      const std::filesystem::path& path,
                                      std::shared_ptr<logging::RepairTally> repairs = {});

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document() override;

  // Reading. A missing, free or unknown object reads as Null. Reads fill
  // the cache and use the source, which are therefore mutable.
  Result<Object> get_object(Id id) const override;
  Result<bool> is_null_object(Id id) const override;

  // Changing: the object is stored as modified unless it equals the cached one.
  void set_object(Id id, Object object);
  // Stores the object under a new number (reserve_object_number).
  Id add_object(Object object);
  // A number for a new object, which the caller stores with set_object
  // (before, the number may already be needed in the object's own
  // references). It is never handed out again. It lies above the numbers
  // of the document's own objects and clear of every number the input
  // refers to (cos/store/referenced_numbers.h): on the first call, the
  // input is read once for them, so reading a document alone costs nothing.
  Id reserve_object_number();
  // As set_object, but the first change of an object number wins.
  void update_object_once(Id id, Object object);
  void set_trailer(Dictionary trailer);

  bool is_encrypted() const { return trailer_.contains("Encrypt"); }
  bool is_modified() const { return cache_.change_count() != 0 || trailer_modified_; }
  void mark_cache_unused() { cache_.mark_untouched(); }
  void trim_cache() { cache_.trim(); }
  // One call per item of a long loop: trims or marks the cache as `sweep` says.
  void sweep_cache(CacheSweep& sweep) { sweep.tick(cache_); }

  // Runs `consume` over every piece of the stream's decoded data, in order.
  Result<void> with_decoded_stream(const char* label, const Stream& stream,
                                   const PieceConsumer& consume) const;
  // Reads the stream's raw data into memory (a no-op for data in memory).
  Result<void> load_stream_into_memory(Stream& stream) const;
  // For a stream about to go into another document: data still in this
  // document's file stay there, and the stream now names them in the file
  // (StreamSource::Elsewhere), measured as loading them would (a /Length
  // that does not hold is replaced, data that run past the end fail). The
  // file stays open while any copy refers to it, and is read again when the
  // copy is written. A source that cannot be shared so (one in memory) has
  // the data loaded instead. Data in memory or elsewhere stay as they are.
  Result<void> carry_stream(Stream& stream) const;

  const Dictionary& trailer() const { return trailer_; }
  PdfVersion version() const { return version_; }
  std::uint64_t header_offset() const { return header_offset_; }
  std::uint64_t startxref() const { return startxref_; }
  const std::filesystem::path& path() const { return path_; }
  // Renames the document (an output may take its input's name); the
  // source stays as it is.
  void set_path(std::filesystem::path path);
  const XrefSections& xref_sections() const { return xref_sections_; }
  bool xref_repaired() const { return xref_repaired_; }
  // Whether the cross-reference data were rebuilt by scanning the file.
  bool xref_rebuilt() const { return xref_rebuilt_; }
  std::uint32_t next_object_number() const { return next_object_number_; }
  // Newest section first: the first that knows the number answers (an
  // offset entry of another generation counts as not knowing it).
  XrefEntry lookup_xref(std::uint32_t number, std::uint16_t generation) const;
  // The same without the generation check.
  XrefEntry find_xref(std::uint32_t number) const;
  const ObjectCache& cache() const { return cache_; }
  // The repairs its reading needed so far (logging/repair_tally.h); null
  // for a new document, whose objects were all made in memory.
  const std::shared_ptr<logging::RepairTally>& repairs() const { return repairs_; }

  // A copy of a document's objects under their own numbers carries the
  // original's numbering. New numbers come from reserve_object_number.
  void set_next_object_number(std::uint32_t number) { next_object_number_ = number; }

  // Appends one incremental update (for a new document: the whole file) to
  // `out`, which stands at the end of the document's source bytes: the
  // changed objects, new cross-reference data and the trailer with a new
  // /ID. Afterwards the document reads those objects from the update, so
  // `out` must become (part of) its source. A failure leaves the document
  // as it was: trailer, numbering, startxref and cache.
  Result<void> write_changes(UpdateWriter& out);
  // Writes a new file: the source's bytes, the separator and the update.
  // The document then lives in that file. A failure leaves no file behind
  // and the document as it was.
  Result<void> save_as(std::string_view separator, const std::filesystem::path& path);
  // Appends the separator and the update to the document's own file. A file
  // that refuses writing is rebuilt beside itself under a temporary name
  // from `random_name` and renamed over. A failure leaves the file as it was.
  Result<void> save_changes(std::string_view separator, const RandomName& random_name);
  // The bytes save_as would write with a line feed as separator, handed to
  // `out` as they are made: the source's bytes in pieces, then the update
  // through a write buffer (the data of a large stream pass it in one
  // piece), so nothing holds the whole file. The document is used up.
  static Result<void> serialize_to(Document document, ByteSink& out);
  // The same bytes in memory.
  static Result<std::string> serialize(Document document);
  // Reads the data of every changed stream still in the file into memory.
  Result<void> load_streams_into_memory();
  // For a new document whose objects were read from `origin`: the data of
  // its streams that still lie in a file lie in origin's file, and a save
  // copies them from there. `origin` must outlive every save.
  void set_stream_origin(Document& origin) { stream_origin_ = &origin; }
  // Starts a new scope for update_object_once: its "first change wins"
  // rule looks only at changes made since. Run once per pass of edits over
  // the document, so that each pass changes a shared object once, and every
  // pass gets to change it.
  void begin_update_scope();
  // What edits keep about their changes for the length of one update
  // scope (the page transforms remember which matrix mapped which shared
  // object); begin_update_scope drops it.
  class ScopeData {
   public:
    virtual ~ScopeData() = default;
  };
  ScopeData* scope_data() const { return scope_data_.get(); }
  void set_scope_data(std::unique_ptr<ScopeData> data) { scope_data_ = std::move(data); }
  // Changes structure at a key path from the trailer (cos/mutation/path_mutate.h).
  template <class Edit>
  auto mutate_path(Path path, MutateOptions options, Edit edit);

 private:
  friend class ChangeWriter;
  // What a write hands over once every byte of it is out; until then the
  // document is not touched.
  struct WrittenUpdate {
    std::uint64_t startxref = 0;
    std::unique_ptr<XrefSection> section;
    Dictionary trailer;  // without "XRefStm", with the new "ID" (and "Prev", "Size")
    std::uint32_t next_object_number = 0;  // past the numbers the update's streams took
  };
  // Where the data of file-backed streams lie: this document's own source
  // or the origin's.
  Document& stream_file_owner() { return stream_origin_ != nullptr ? *stream_origin_ : *this; }
  // The data lengths of the changed streams still in the file, checked
  // against the file's size, so that a save fails before it writes as
  // loading the data would have failed. Dehydrated streams are restored.
  Result<FileStreamLengths> measure_file_streams();
  // `copier` reads file-backed stream data; without it they cannot be written.
  Result<WrittenUpdate> write_update(UpdateWriter& out, const FileStreamLengths* lengths = nullptr,
                                     StreamCopier* copier = nullptr) const;
  void commit_update(WrittenUpdate update);
  void set_source(ReadWriteSeekBox source, std::filesystem::path path);
  Result<std::uint64_t> copy_source_to(ReadWriteSeek& file, const std::filesystem::path& path);
  // Writes the update after `start` without committing it to the document.
  Result<WrittenUpdate> append_update(ReadWriteSeek& file, std::uint64_t start,
                                      std::string_view separator, bool write_separator,
                                      const char* changes_context,
                                      const FileStreamLengths& lengths,
                                      SeekableSource* stream_file);
  Result<void> append_in_place(std::string_view separator, const FileStreamLengths& lengths);
  // The source's bytes, a line feed when there are any, and the update, to
  // `out`; the update goes through a write buffer of `buffer` bytes.
  Result<void> write_serialized(const FileStreamLengths& lengths, ByteSink& out,
                                std::size_t buffer);
  // Fails, naming the file, when the file this document was read from, or
  // the one its streams' data lie in (set_stream_origin), is no longer the
  // file that was opened: what a save copies from it would not be what was
  // read. Files this program wrote, and memory, pass.
  Result<void> check_files_unchanged();
  // After a save into a new file: streams whose data lay in the origin's
  // file are dropped from the cache and the origin is forgotten.
  void forget_origin();
  Result<void> replace_through_sibling(std::string_view separator, const RandomName& random_name);
  bool is_changed_in_scope(std::uint32_t number) const {
    return scope_started_ ? scope_changes_.contains(number) : cache_.is_changed(number);
  }
  void note_scope_change(std::uint32_t number) {
    if (scope_started_) scope_changes_.insert(number);
  }

  // This document's file as other documents' streams read it, shared on
  // the first carry_stream; null when the source cannot be shared.
  mutable std::shared_ptr<const StreamDataFile> stream_data_file_;
  mutable bool stream_data_shared_ = false;
  bool scope_started_ = false;
  std::set<std::uint32_t> scope_changes_;
  std::unique_ptr<ScopeData> scope_data_;
  Document* stream_origin_ = nullptr;

  struct Loaded {
    // From an object stream: only members that the cross-reference data
    // place where they were found.
    std::vector<std::pair<Id, Object>> objects;
    std::optional<Id> object_stream;
  };
  Document();

  // Scans the file for its objects, once, and puts what it finds before the
  // file's own sections (after those read before a broken chain); false
  // when nothing was found or it ran already. A file that numbers an object
  // beyond what an Id keeps is refused, then and on every later read.
  Result<bool> rebuild_xref() const;
  // The sections whose entries stand against the rebuild's: those read
  // before a broken chain (up to the first damaged one), else all of them.
  std::size_t trusted_section_count() const;
  // After an entry was found to hold another object: the rebuild, or, when
  // it ran already, the objects it found put before every section.
  Result<bool> mend_wrong_entry() const;
  // An object that no section lists, in a file whose chain of sections
  // turned back: the sections it should have led to may hold it, so the
  // file is scanned, once, with every section read answering first. True
  // when the scan ran and the object is to be looked up again.
  Result<bool> find_hidden_object(std::uint32_t number) const;
  // Right after opening, in a file whose chain turned back: the first
  // number below the trailer's /Size that no section lists is looked for
  // (find_hidden_object), so that a chain that hides older sections is
  // mended before anything lists the file's objects. A chain that lists
  // every number needs nothing.
  Result<void> look_behind_turned_back_chain();
  // Keeps `error`, a refusal of an object number, for every later read.
  Error refuse_numbers(Error error) const;
  // The members of the object streams among `candidates` (numbers `found`
  // holds plain objects under) as definitions where their streams stand.
  Result<void> add_object_stream_members(ScannedXref& found,
                                         const std::vector<std::uint32_t>& candidates) const;
  // Before the rebuild's table is used: a changed stream whose data lie in
  // this file and whose /Length is a reference gets the length that the
  // reference gives now, as its data were read with it.
  void pin_changed_stream_lengths() const;
  // After opening: damaged tables, sections that cannot be read (`damage`
  // says why) and a /Root that reads as no dictionary are mended by the
  // rebuild. Fails, with `damage`, when the file's own data could not be
  // followed and the rebuild finds no catalog with pages either.
  Result<void> repair_after_open(std::optional<Error> damage);
  // /Root then comes from a scanned trailer (the whole trailer when
  // `no_trailer`: none was read) or the catalog, when the trailer's does
  // not do.
  Result<void> mend_root(bool no_trailer);
  // /Root leads to a dictionary, holding `required_key` when one is given
  // (or cannot be read because the file is encrypted).
  bool root_is_dictionary(std::string_view required_key = {}) const;
  std::optional<Id> find_catalog() const;
  // A save that writes what a trailer names must find it there: a /Root
  // that reads as no dictionary is refused.
  Result<void> check_root_before_save() const;
  // After a rebuild the file's own sections cannot be trusted by readers,
  // so a save lists every object again and points to no older section:
  // every object is marked changed first.
  Result<void> mark_rebuilt_objects_changed();

  Result<Loaded> load_objects(std::uint32_t number, std::uint16_t generation) const;
  Result<Loaded> load_at_offset(Id id, std::uint64_t offset) const;
  Result<Loaded> load_compressed(Id id, XrefCompressed at) const;
  // The members of `stream`, object stream `number`, decoded.
  Result<HeldObjectStream> read_object_stream(std::uint32_t number, const Stream& stream) const;
  // The member `id` that the cross-reference data place at `at`, and
  // those after it where they place them, at most `limit` in all.
  Loaded members_of(const HeldObjectStream& held, Id id, XrefCompressed at,
                    std::uint32_t limit) const;
  void cache_loaded(Id requested, Loaded loaded, std::optional<Object>& uncached) const;
  // Every reading of a stream's raw data goes through here: the /Length is
  // read, the source taken under `label` with a reader in front, and `use`
  // gets the reader, the length of the data (usable_length in
  // cos/store/stream_end.h) and the /Length as it was declared.
  using StreamSourceUse =
      std::function<Result<void>(SeekableSource&, std::uint64_t length, std::uint64_t declared)>;
  Result<void> with_stream_source(const char* label, const Stream& stream,
                                  const StreamSourceUse& use) const;
  // The same with the reader put at the data and limited to them.
  using StreamDataUse = std::function<Result<void>(ByteSource&)>;
  Result<void> with_stream_data(const char* label, const Stream& stream,
                                const StreamDataUse& use) const;
  bool is_loading(std::uint32_t number) const;
  bool is_number_in_use(std::uint32_t number) const;
  // What the input refers to, read on the first call (none for a document
  // that has no input). A failure to read it is kept for the save, which
  // cannot promise then that no new number is one the input refers to.
  const ReferencedNumbers& referenced_numbers() const;
  // Whether an update takes the form of a classic table (the file has one)
  // or of a cross-reference stream.
  bool updates_as_table() const;
  // An update in the stream form takes numbers for its own streams: what
  // they must stay clear of is read before a save takes the source.
  void read_numbers_for_update() const;
  Result<ReferencedNumbers> read_referenced_numbers() const;
  // The members of every object stream that the cross-reference data name.
  void note_object_stream_references(ReferencedNumbers& found) const;

  std::filesystem::path path_;
  std::string label_;  // the path as text: the label of every parse state
  // Current on the thread while the document reads (opening, objects,
  // stream data, the rebuild); shared by whoever else holds the input.
  std::shared_ptr<logging::RepairTally> repairs_;
  // Mutable: a read that finds an entry holding another object rebuilds them.
  mutable XrefSections xref_sections_;
  bool xref_repaired_ = false;
  mutable bool xref_rebuilt_ = false;
  mutable bool rebuild_tried_ = false;
  // When the chain of sections broke: how many were read before the break.
  mutable std::optional<std::size_t> chain_intact_;
  // Where a /Prev turned back to a section already read, ending the chain.
  std::optional<std::uint64_t> chain_turned_back_;
  // Set once the file is found to number an object beyond what an Id
  // keeps: every later read fails with it.
  mutable std::optional<Error> number_refusal_;
  // Where the rebuild found "trailer" keywords.
  mutable std::vector<std::uint64_t> scanned_trailers_;
  std::uint64_t header_offset_ = 0;
  PdfVersion version_;
  mutable ReadWriteSeekBox source_;
  std::uint64_t startxref_ = 0;
  Dictionary trailer_;
  mutable ObjectCache cache_;
  // Decoded object streams, so that members a cache sweep dropped are read
  // again without decoding their stream again.
  mutable ObjectStreamStore object_streams_;
  mutable std::uint32_t next_object_number_ = 1;
  // Set once every number up to the largest has been given out: later
  // numbers are searched among the unused ones, upward from this one.
  mutable bool numbers_exhausted_ = false;
  std::uint64_t unused_search_from_ = 1;
  // Whether the document was read from bytes whose references new numbers
  // must stay clear of; a new document has none.
  bool has_input_ = false;
  mutable std::optional<ReferencedNumbers> referenced_;
  mutable std::optional<Error> referenced_error_;
  bool trailer_modified_ = false;
  // Object numbers whose loading is under way; loading one again before it
  // finishes means the object's data refer to the object itself.
  mutable std::vector<std::uint32_t> loading_;
};

}  // namespace corvel::cos
