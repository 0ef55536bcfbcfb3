#pragma once
// The cross-reference data of an update, as bytes: the lines of a classic
// table and the rows of a cross-reference stream, grouped into runs of
// consecutive object numbers. The same bytes also become the section through
// which the document reads back what it wrote.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "errors/result.h"

namespace corvel::cos {

struct XrefRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const XrefRun&, const XrefRun&) = default;
};

// Numbers in list order; a number extends the last run when it follows it.
std::vector<XrefRun> consecutive_runs(std::span<const std::uint32_t> numbers);

// The low `width` bytes of `value`, most significant first.
void big_endian_field(std::uint64_t value, unsigned width, std::string& out);
// 0 for 0, else the smallest n with value < 256^n.
unsigned bytes_needed(std::uint64_t value);

// A classic table line has ten digits for the offset.
inline constexpr std::uint64_t kMaxTableOffset = 9'999'999'999ULL;

// Each run's first number and its rows (table lines or stream rows), back
// to back.
using XrefSubsections = std::vector<std::pair<std::uint32_t, std::string>>;

struct TableEntry {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::uint64_t offset = 0;  // unused for object 0, the head of the free list
};

// The subsections of a classic table for entries in the order written.
// Fails when an offset does not fit a line. No entries at all still give a
// table with one subsection, the head of the free list, since a table without
// a subsection cannot be read back.
Result<XrefSubsections> build_xref_table(std::span<const TableEntry> entries);
// "xref", then each subsection's header line and lines.
std::string render_xref_table(const XrefSubsections& subsections);

enum class RowType : std::uint8_t { Free = 0, Offset = 1, Compressed = 2 };

struct StreamRow {
  std::uint32_t number = 0;
  RowType type = RowType::Offset;
  std::uint64_t field2 = 0;  // offset, or the object stream's number
  std::uint64_t field3 = 0;  // generation, or the index in the object stream
};

struct XrefRows {
  std::array<std::uint64_t, 3> widths{};
  XrefSubsections subsections;
  std::vector<XrefRun> index;
  std::string data;  // every row back to back, not yet compressed
};

// Rows in list order with the narrowest field widths that hold them.
XrefRows encode_xref_rows(std::span<const StreamRow> rows);

}  // namespace corvel::cos
