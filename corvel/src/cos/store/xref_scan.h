#pragma once
// Rebuilding the cross-reference data of a damaged file by scanning it: every
// "N G obj" in the file is taken as object N of generation G at that place
// (a later one of the same number wins, as later updates replace earlier
// ones), and every "trailer" keyword is noted. A number beyond the 32 bits
// an Id keeps refuses the file, and a generation beyond 16 bits is read as
// the largest, as references to it read (cos/objects/object_numbers.h).
// Used when the file's own tables fail: the trailer's /Root cannot be read,
// an entry does not hold the object it names, or a table line or a stream
// row is unreadable.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "cos/store/xref_table.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

struct ScannedFile {
  // Offsets relative to the header, as in cross-reference data.
  std::map<std::uint32_t, XrefOffset> objects;
  // Earlier places of a number found more than once, which `objects` does
  // not hold: an entry of the file's own that points at one of them is
  // sound, and is kept.
  std::vector<std::pair<std::uint32_t, XrefOffset>> superseded;
  // Absolute positions of the "trailer" keywords, in file order.
  std::vector<std::uint64_t> trailers;
};

// Reads the whole of `source` once, in pieces.
Result<ScannedFile> scan_file(SeekableSource& source, std::uint64_t header_offset);

// The objects a scan found, as a section that answers before the file's own.
class ScannedXref final : public XrefSection {
 public:
  explicit ScannedXref(std::map<std::uint32_t, XrefOffset> objects)
      : objects_(std::move(objects)) {}
  XrefEntry lookup(std::uint32_t number) const override;
  std::uint32_t max_object_number() const override;
  // The form of an update follows the file's own sections.
  bool is_table() const override { return false; }
  std::vector<XrefRange> ranges() const override;

 private:
  std::map<std::uint32_t, XrefOffset> objects_;
};

}  // namespace corvel::cos
