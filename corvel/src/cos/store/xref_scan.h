#pragma once
// Rebuilding the cross-reference data of a damaged file by scanning it: every
// "N G obj" in the file is taken as object N of generation G at that place,
// and every "trailer" keyword is noted. Where a number is defined more than
// once, the definition later in the file wins, as later updates replace
// earlier ones; the members of the object streams found count as defined
// where their stream stands. A number beyond the 32 bits an Id keeps
// refuses the file, and a generation beyond 16 bits is read as the largest,
// as references to it read (cos/objects/object_numbers.h). Used when the
// file's own tables fail: a section of the chain cannot be read, the
// trailer's /Root cannot be read, an entry does not hold the object it
// names, or a table line or a stream row is unreadable.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "cos/store/xref_table.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

// The definitions of object numbers found in a file: where each number is
// defined last, and the earlier definitions of numbers defined more than
// once.
class ScannedObjects {
 public:
  // A definition of `number` standing at `at` (an offset relative to the
  // header; for a member of an object stream, its stream's): the one later
  // in the file wins.
  void define(std::uint32_t number, XrefEntry entry, std::uint64_t at);
  // Takes an earlier definition of `number` for the one that won.
  void keep(std::uint32_t number, XrefEntry entry) { last_[number].entry = entry; }

  XrefEntry find(std::uint32_t number) const;
  bool empty() const { return last_.empty(); }
  std::uint32_t max_number() const { return last_.empty() ? 0 : last_.rbegin()->first; }
  std::vector<XrefRange> ranges() const;
  // The plain objects, "N G obj" at an offset, by number.
  std::vector<std::pair<std::uint32_t, XrefOffset>> plain_objects() const;
  // Earlier definitions of numbers defined more than once: an entry of the
  // file's own that names one of them is sound, and keeps it.
  const std::vector<std::pair<std::uint32_t, XrefEntry>>& superseded() const {
    return superseded_;
  }

 private:
  struct Definition {
    XrefEntry entry;
    std::uint64_t at = 0;
  };
  std::map<std::uint32_t, Definition> last_;
  std::vector<std::pair<std::uint32_t, XrefEntry>> superseded_;
};

struct ScannedFile {
  // The "N G obj" found.
  ScannedObjects objects;
  // Absolute positions of the "trailer" keywords, in file order.
  std::vector<std::uint64_t> trailers;
  // Numbers of plain objects that "/ObjStm" stands in (the last defined of
  // each, in file order): the object streams among them hold members.
  std::vector<std::uint32_t> object_stream_candidates;
};

// Reads the whole of `source` once, in pieces.
Result<ScannedFile> scan_file(SeekableSource& source, std::uint64_t header_offset);

// The objects a scan found, as a section of the document's.
class ScannedXref final : public XrefSection {
 public:
  explicit ScannedXref(ScannedObjects objects) : objects_(std::move(objects)) {}
  XrefEntry lookup(std::uint32_t number) const override { return objects_.find(number); }
  std::uint32_t max_object_number() const override { return objects_.max_number(); }
  // The form of an update follows the file's own sections.
  bool is_table() const override { return false; }
  std::vector<XrefRange> ranges() const override { return objects_.ranges(); }
  // Members of object streams are added once the streams can be read
  // through this section.
  ScannedObjects& objects() { return objects_; }

 private:
  ScannedObjects objects_;
};

}  // namespace corvel::cos
